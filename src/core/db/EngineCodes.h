#pragma once
// The embedded engine's result codes by name, for the details behind a message:
// a school's support reads "SQLITE_IOERR_READ", not 266.

#include <QString>

// "SQLITE_IOERR_READ" for 266; an extended code this table does not know gets
// the name of its primary code.
QString EngineCodeName(int code);
// "SQLITE_FULL (13): database or disk is full": name, number and the engine's words.
QString EngineCodeText(int code, const QString& message);
