# The Debian package (scripts/package): what `cmake --install` puts below /usr,
# with the dependencies found from the libraries the programs link
# (dpkg-shlibdeps), plus what they load at run time without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyfern)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tallyfern")
set(CPACK_PACKAGE_CONTACT "Tallyfern maintainers <maintainers@tallyfern.cn>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fee receipts for the front desk of a school")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tallyfern (收费收据) issues, prints and keeps a school's fee receipts: exact\n"
    "amounts and discounts, printing on pre-printed forms or A5 paper through\n"
    "templates with a designer, the history of receipts with a recycle bin and a\n"
    "trail of every change, statistics, workbook import and export, and verified\n"
    "automatic backups. The data is kept in an encrypted SQLite database in each\n"
    "user's own folder, or on a PostgreSQL server for several desks. The\n"
    "interface is in Chinese.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tallyfern_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time: the Chinese font, Qt's Chinese buttons, the SVG plugins
# that draw the icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n, libqt6svg6")
# The desktop's opener and browser; the program says so when neither is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, sensible-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
