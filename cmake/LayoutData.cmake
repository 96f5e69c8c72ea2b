# Lays out Data/ beside the program. Nothing that exists is replaced: the
# database and Config.ini hold the school's data, templates may have been edited.
# The folder and what holds the school's data are private to the owner.
file(MAKE_DIRECTORY ${DEST} ${DEST}/Template ${DEST}/Grid)
if(NOT EXISTS ${DEST}/Config.ini)
    file(COPY ${SRC}/Config.ini DESTINATION ${DEST})
endif()
# A new Data folder gets a database of its own, made with its own random key
# (kept in its Config.ini), never a copy of one every build shares.
if(NOT EXISTS ${DEST}/Data.dll)
    execute_process(COMMAND ${ADMIN} init-db ${DEST}/Data.dll RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "could not prepare ${DEST}/Data.dll")
    endif()
endif()
file(GLOB templates RELATIVE ${SRC}/Template ${SRC}/Template/*)
foreach(t IN LISTS templates)
    if(t MATCHES "^\\.")
        continue()
    endif()
    if(NOT EXISTS ${DEST}/Template/${t})
        file(COPY ${SRC}/Template/${t} DESTINATION ${DEST}/Template)
    endif()
endforeach()
