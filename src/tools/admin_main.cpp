// tallyfern-admin: maintenance commands for the school's support.
//   init-db PATH [--plain] [--key-stdin]  write a prepared database from the schema; the
//                                         Config.ini beside it gets the installation's own
//                                         random key (kept when it has one) and a
//                                         daily-code secret
//   check PATH [--plain] [--data DIR] [--key-stdin]
//                                         integrity check and row count of each table
//   daily-code [yyyy-MM-dd] [--data DIR]  the access code of today (or of that day) for the
//                                         installation whose Data folder is DIR
//   backup --data DIR [--to FOLDER]       the verified backup the program makes, of the
//                                         installation whose Data folder is DIR, into FOLDER
//                                         (default: that installation's own backup folder,
//                                         then also its second folder), then the retention
//                                         rule; prints each file made
//   backup --pg CONNINFO --to FOLDER [--data DIR]
//                                         the shared store's backup, for a timer on the
//                                         server: a pg_dump custom-format dump of that
//                                         database into FOLDER, checked with pg_restore
//                                         --list, named Data-yyyyMMdd-HHmmss.dump, then the
//                                         same retention rule (that of DIR/Config.ini, else
//                                         the defaults) over the .dump files there; prints
//                                         the file made
//   import-templates DIR                  write the import template workbooks (.xls and .xlsx) into DIR
//   init-db --pg CONNINFO [--desk-role NAME]
//                                         make the tables and seed rows in an empty
//                                         PostgreSQL database (libpq connection string or URI,
//                                         connecting as the role that is to own the tables),
//                                         the receipt secret and its signing function, and
//                                         grant the desks' role (default tallyfern_desk,
//                                         which must exist) what the program needs
//   upgrade-db --pg CONNINFO [--desk-role NAME]
//                                         bring such a database up to this version's schema
//                                         (as the owner) and grant the desks' role again
//   copy-to-pg PATH CONNINFO [--plain] [--data DIR] [--key-stdin] [--desk-role NAME]
//                                         copy a school's database file to that server,
//                                         checking the row count of every table, then set up
//                                         the secret and the desks' role as init-db does
// A key is never taken from the command line, where every user of the computer
// sees it: it comes from DBKey of the Data folder's Config.ini (--data DIR, by
// default the one the program uses: TALLYFERN_DATA, Data/ beside this command, or
// the user's own) or, with --key-stdin, from the first line of standard input.
// Nor is a password of the server's: CONNINFO shows in ps as well, so it belongs
// in ~/.pgpass; backup --pg hands pg_dump the connection through libpq's
// environment variables, never on its command line.

#include "core/db/DbConnection.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DataFolder.h"
#include "core/base/IniHelper.h"
#include "core/db/PgBackup.h"
#include "core/db/PgCopy.h"
#include "core/db/PgServerSetup.h"
#include "core/db/PgStore.h"
#include "core/db/PrivateFiles.h"
#include "core/db/SchemaUpgrade.h"
#include "core/masterdata/ImportHelper.h"
#include "core/users/DailyCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tallyfern-admin init-db PATH [--plain] [--key-stdin]\n"
                         "       tallyfern-admin check PATH [--plain] [--data DIR] [--key-stdin]\n"
                         "       tallyfern-admin daily-code [yyyy-MM-dd] [--data DIR]\n"
                         "       tallyfern-admin backup --data DIR [--to FOLDER]\n"
                         "       tallyfern-admin backup --pg CONNINFO --to FOLDER [--data DIR]\n"
                         "       tallyfern-admin init-db --pg CONNINFO [--desk-role NAME]\n"
                         "       tallyfern-admin upgrade-db --pg CONNINFO [--desk-role NAME]\n"
                         "       tallyfern-admin copy-to-pg PATH CONNINFO [--plain] [--data DIR] [--key-stdin] [--desk-role NAME]\n"
                         "       tallyfern-admin import-templates DIR\n");
    return 2;
}

// The first line of standard input, without its line end.
QByteArray keyFromStdin()
{
    QTextStream in(stdin);
    return in.readLine().trimmed().toUtf8();
}

// The key for a database file: --plain, --key-stdin, or DBKey of the Config.ini
// in --data DIR (default: the Data folder the program uses). A key on the
// command line itself is refused: every user of the computer sees it.
std::optional<QByteArray> keyFromArgs(const QStringList& args)
{
    if (args.contains(QStringLiteral("--key"))) {
        std::fprintf(stderr, "tallyfern-admin: --key is not accepted (a key on the command line shows in ps); "
                             "use --data DIR or --key-stdin\n");
        return std::nullopt;
    }
    if (args.contains(QStringLiteral("--plain"))) return QByteArray();
    if (args.contains(QStringLiteral("--key-stdin"))) return keyFromStdin();
    const qsizetype i = args.indexOf(QStringLiteral("--data"));
    if (i >= 0 && i + 1 < args.size()) {
        const QString ini = QDir(args.at(i + 1)).absoluteFilePath(QStringLiteral("Config.ini"));
        if (!QFileInfo(ini).isFile()) {
            std::fprintf(stderr, "tallyfern-admin: %s: no such file\n", qPrintable(ini));
            return std::nullopt;
        }
        return ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), DefaultDBKey(), ini).toUtf8();
    }
    return DatabaseKey().toUtf8();
}

int initDb(const QString& path, const QStringList& args)
{
    const QString ini = QFileInfo(path).absoluteDir().filePath(QStringLiteral("Config.ini"));
    if (args.contains(QStringLiteral("--key"))) return keyFromArgs(args) ? 0 : 2;
    // A new installation's own key, beside its database; one it has already is
    // kept. The program lays out a new Data folder through the same function.
    std::optional<QByteArray> key;
    if (args.contains(QStringLiteral("--key-stdin"))) {
        key = keyFromStdin();
        if (key->isEmpty()) {
            std::fprintf(stderr, "tallyfern-admin: no key on standard input\n");
            return 1;
        }
        if (ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), ini).isEmpty() &&
            !WriteIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString::fromUtf8(*key), ini)) {
            std::fprintf(stderr, "tallyfern-admin: %s: cannot write DBKey\n", qPrintable(ini));
            return 1;
        }
    } else if (args.contains(QStringLiteral("--plain"))) {
        key = QByteArray();
    }
    QString error;
    if (!InitInstallationDatabase(path, key, &error)) {
        std::fprintf(stderr, "tallyfern-admin: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// The code of the installation whose Data folder is given (default: the one the
// program uses). A folder without a secret gets none here: the program makes it.
int dailyCode(const QStringList& args)
{
    QDate day = Now().date();
    QString dataDir = DataPath(QString());
    bool dayGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--data") && i + 1 < args.size()) {
            dataDir = args.at(++i);
        } else if (!dayGiven && !args.at(i).startsWith(u'-')) {
            day = QDate::fromString(args.at(i), QStringLiteral("yyyy-MM-dd"));
            dayGiven = true;
        } else {
            return usage();
        }
    }
    if (!day.isValid()) return usage();
    const QString ini = QDir(dataDir).absoluteFilePath(QStringLiteral("Config.ini"));
    if (!QFileInfo(ini).isFile()) {
        std::fprintf(stderr, "tallyfern-admin: %s: no such file; give the school's Data folder with --data\n",
                     qPrintable(ini));
        return 1;
    }
    const QString code = DailyAccessCode(day, ini);
    if (code.isEmpty()) {
        std::fprintf(stderr,
                     "tallyfern-admin: %s has no DailyCodeSecret yet; the program makes it when it starts\n",
                     qPrintable(ini));
        return 1;
    }
    std::printf("%s\n", qPrintable(code));
    return 0;
}

int check(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    try {
        db = OpenDatabaseFile(path, key);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "tallyfern-admin: %s: %s\n", qPrintable(path), e.what());
        return 1;
    }
    QTextStream out(stdout);
    bool ok = true;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "pragma integrity_check;", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        out << "integrity: " << line << '\n';
        ok = ok && line == QLatin1String("ok");
    }
    sqlite3_finalize(st);

    QStringList tables;
    sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name;",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& t : tables) {
        const QByteArray sql = (QStringLiteral("select count(*) from \"") + QString(t).replace(u'"', QStringLiteral("\"\"")) +
                                u'"')
                                   .toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        const qint64 rows = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        out << t << '\t' << rows << '\n';
    }
    sqlite3_close(db);
    return ok ? 0 : 1;
}

// The desks' role: --desk-role NAME, else the default.
QString deskRoleFromArgs(const QStringList& args)
{
    const qsizetype i = args.indexOf(QStringLiteral("--desk-role"));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : PgDefaultDeskRole();
}

// The same verified backup the program makes, for timers and other disks: the
// database of the Data folder DIR copied by the engine, checked, named, then the
// folder's old backups thinned by the installation's retention rule.
int backup(const QStringList& args)
{
    const qsizetype d = args.indexOf(QStringLiteral("--data"));
    if (d < 0 || d + 1 >= args.size()) return usage();
    const QDir data(args.at(d + 1));
    const QString ini = data.absoluteFilePath(QStringLiteral("Config.ini"));
    const QString db = data.absoluteFilePath(QStringLiteral("Data.dll"));
    if (!QFileInfo(db).isFile() || !QFileInfo(ini).isFile()) {
        std::fprintf(stderr, "tallyfern-admin: %s holds no Data.dll and Config.ini of an installation\n",
                     qPrintable(data.absolutePath()));
        return 1;
    }
    const qsizetype t = args.indexOf(QStringLiteral("--to"));
    const bool toFolder = t >= 0 && t + 1 < args.size();
    const QString folder = toFolder ? args.at(t + 1) : InstallationBackupFolder(data.absolutePath(), ini);
    const bool plain = ReadIniBool(QStringLiteral("Main"), QStringLiteral("DBPwdEmpty"), false, ini);
    const QByteArray key =
        plain ? QByteArray()
              : ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), DefaultDBKey(), ini).toUtf8();
    QString error;
    const QDateTime now = Now();
    const QString made = MakeBackup(db, key, folder, now, &error);
    if (made.isEmpty()) {
        std::fprintf(stderr, "tallyfern-admin: no backup made: %s\n", qPrintable(error));
        return 1;
    }
    RotateBackups(folder, BackupRetentionSettings(ini), now, made);
    std::printf("%s\n", qPrintable(made));
    // Into the installation's own folder, the backup also goes to its second place, as the program's do.
    const QString copyFolder = toFolder ? QString() : BackupCopyFolder(data.absolutePath(), ini);
    if (!copyFolder.isEmpty() && !CopyBackupTo(made, copyFolder, BackupRetentionSettings(ini), now, &error)) {
        std::fprintf(stderr, "tallyfern-admin: backup made, but not copied to the second folder: %s\n", qPrintable(error));
        return 1;
    }
    if (!copyFolder.isEmpty()) std::printf("%s\n", qPrintable(QDir(copyFolder).filePath(QFileInfo(made).fileName())));
    return 0;
}

// The shared store's backup, for a timer on the server: the database dumped,
// checked and named, then the folder's old dumps thinned by the retention rule
// of DIR/Config.ini (--data DIR), else by the default one.
int pgBackup(const QStringList& args)
{
    const auto value = [&args](const char* option) {
        const qsizetype i = args.indexOf(QLatin1String(option));
        return i >= 0 && i + 1 < args.size() ? std::optional<QString>(args.at(i + 1)) : std::nullopt;
    };
    const auto conninfo = value("--pg"), folder = value("--to");
    if (!conninfo || !folder || folder->isEmpty()) return usage();
    BackupRetention rule;
    if (args.contains(QStringLiteral("--data"))) {
        const auto data = value("--data");
        if (!data) return usage();
        const QString ini = QDir(*data).absoluteFilePath(QStringLiteral("Config.ini"));
        if (!QFileInfo(ini).isFile()) {
            std::fprintf(stderr, "tallyfern-admin: %s: no such file\n", qPrintable(ini));
            return 1;
        }
        rule = BackupRetentionSettings(ini);
    }
    QString error;
    const QDateTime now = Now();
    const QString made = MakePgBackup(*conninfo, *folder, now, &error);
    if (made.isEmpty()) {
        std::fprintf(stderr, "tallyfern-admin: no backup made: %s\n", qPrintable(error));
        return 1;
    }
    RotateBackups(*folder, rule, now, made, PgBackupSuffix());
    std::printf("%s\n", qPrintable(made));
    return 0;
}

int setUpPg(const QString& conninfo, const QString& deskRole, bool upgrade)
{
    QString error;
    PGconn* pg = PgConnect(conninfo, &error);
    if (!pg) {
        std::fprintf(stderr, "tallyfern-admin: %s\n", qPrintable(error));
        return 1;
    }
    const bool ok = upgrade ? PgUpgradeServer(pg, deskRole, &error) : PgInitServer(pg, deskRole, &error);
    PQfinish(pg);
    if (!ok) {
        std::fprintf(stderr, "tallyfern-admin: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

int copyToPg(const QString& path, const QString& conninfo, const QByteArray& key, const QString& deskRole)
{
    QString error;
    PGconn* pg = PgConnect(conninfo, &error);
    if (!pg) {
        std::fprintf(stderr, "tallyfern-admin: %s\n", qPrintable(error));
        return 1;
    }
    const PgCopyResult r = CopyToPostgres(path, key, pg);
    if (!r.ok) {
        PQfinish(pg);
        std::fprintf(stderr, "tallyfern-admin: nothing copied: %s\n", qPrintable(r.error));
        return 1;
    }
    for (const QString& line : r.counts) std::printf("%s\n", qPrintable(line));
    // The copied secret (or a new one) moves behind the signing function, and
    // the desks get their rights.
    const bool ok = PgUpgradeServer(pg, deskRole, &error);
    PQfinish(pg);
    if (!ok) {
        std::fprintf(stderr,
                     "tallyfern-admin: copied, but the desks' role is not set up: %s\n"
                     "run tallyfern-admin upgrade-db --pg with the same connection once that is fixed\n",
                     qPrintable(error));
        return 1;
    }
    return 0;
}

int importTemplates(const QString& dir)
{
    for (const ImportKind kind : {ImportKind::Students, ImportKind::Products})
        for (const QString& name : {ImportTemplateName(kind), ImportTemplateXlsxName(kind)}) {
            QString error;
            if (!WriteImportTemplate(kind, QDir(dir).filePath(name), &error)) {
                std::fprintf(stderr, "tallyfern-admin: %s\n", qPrintable(error));
                return 1;
            }
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // What it writes (a database, Config.ini, a backup) is the school's alone.
    UsePrivateFileMode();
    QCoreApplication app(argc, argv);
    // Without --data a command works on the Data folder the program would use
    // (Data/ beside it in the build, the user's own folder when installed).
    SetDataDir(ChooseDataFolder(QString()).path);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString cmd = args.first();
    const bool pg = args.size() >= 3 && args.at(1) == QLatin1String("--pg");
    if (cmd == QLatin1String("init-db") && pg) return setUpPg(args.at(2), deskRoleFromArgs(args), false);
    if (cmd == QLatin1String("upgrade-db") && pg) return setUpPg(args.at(2), deskRoleFromArgs(args), true);
    if (cmd == QLatin1String("copy-to-pg") && args.size() >= 3) {
        const auto key = keyFromArgs(args);
        return key ? copyToPg(args.at(1), args.at(2), *key, deskRoleFromArgs(args)) : 2;
    }
    if (cmd == QLatin1String("init-db") && args.size() >= 2) return initDb(args.at(1), args);
    if (cmd == QLatin1String("check") && args.size() >= 2) {
        const auto key = keyFromArgs(args);
        return key ? check(args.at(1), *key) : 2;
    }
    if (cmd == QLatin1String("import-templates") && args.size() >= 2) return importTemplates(args.at(1));
    if (cmd == QLatin1String("daily-code")) return dailyCode(args.mid(1));
    if (cmd == QLatin1String("backup"))
        return args.contains(QStringLiteral("--pg")) ? pgBackup(args) : backup(args);
    return usage();
}
