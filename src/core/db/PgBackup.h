#pragma once
// Backups of the shared store, made on the server by the administrator's timer
// (tallyfern-admin backup --pg): pg_dump's custom format of the whole database,
// written under a temporary name, checked with pg_restore --list, synced and
// only then named Data-yyyyMMdd-HHmmss.dump. The file backups' retention rule
// (core/db/Backup.h, RotateBackups with the ending ".dump") thins the folder.
//
// The connection string may hold a password, and every user of the computer
// sees a program's command line (ps): pg_dump gets the connection through
// libpq's environment variables instead, which only its owner can read.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

// ".dump", the ending of these backups beside the file backups' ".dll".
QString PgBackupSuffix();

// The libpq environment variables that carry what conninfo (a connection
// string, a URI or a bare database name) says, for pg_dump: every keyword
// given, plus the desks' sslmode when it names none (never a mode that falls
// back to plain text) and a connect timeout of 10 s when neither it nor the
// environment names one. False with *error, and nothing in *vars, for a string
// libpq cannot read, a keyword that has no variable (it would be lost on the
// way), or a service in force (service=, or PGSERVICE) beside other keywords:
// pg_dump would let the service's entries win over them.
bool PgConnInfoEnvironment(const QString& conninfo, QList<std::pair<QByteArray, QByteArray>>* vars,
                           QString* error);

// Dumps the database conninfo names into folder (made when missing), named for
// moment (two in one second get neighbouring names). pg_dump and pg_restore
// come from PATH and run with time limits. The final path, or empty with
// *error (Chinese, with the tool's own message); nothing is left behind then.
// Stale ".part" files of cut-off dumps there are removed.
QString MakePgBackup(const QString& conninfo, const QString& folder, const QDateTime& moment, QString* error);
