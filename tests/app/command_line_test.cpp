// The program on the terminal and on its Data folder, run as a separate process:
// --version and --help need no display, --data and TALLYFERN_DATA choose the
// folder (a new one laid out from the build's delivered files), a folder that
// cannot be used is refused, and a second start on the folder of a running
// program ends with 0 once the first showed its window.

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// A user of his own: HOME, the desktop's folders and the runtime folder in tmp.
QProcessEnvironment userEnvironment(const QTemporaryDir& tmp, bool display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TALLYFERN_DATA", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
    QDir().mkpath(tmp.filePath(QStringLiteral("home")));
    QDir().mkpath(tmp.filePath(QStringLiteral("run")));
    if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

Outcome run(const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TF_PROGRAM_EXE), args);
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(CommandLine, VersionAndHelpAnswerWithoutADisplay)
{
    QTemporaryDir tmp;
    const QProcessEnvironment env = userEnvironment(tmp, false);
    for (const char* option : {"--version", "-v"}) {
        const Outcome r = run({QString::fromLatin1(option)}, env);
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_EQ(r.out, WindowCaption() + u'\n') << option;
    }
    const Outcome help = run({QStringLiteral("--help")}, env);
    EXPECT_EQ(help.code, 0);
    for (const char* names : {"--data", "TALLYFERN_DATA", "--prepare-data", "--version", "Tallyfern/Data"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(names))) << names;
    // Nothing was made for the user by asking.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("home/.local"))));
}

TEST(CommandLine, AWrongCommandLineIsSaidAndEndsWithTwo)
{
    QTemporaryDir tmp;
    struct Case
    {
        QStringList args;
        bool display;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--data")}, false, "--data 后面缺少数据目录"},
        {{QStringLiteral("--data=")}, false, "--data 后面缺少数据目录"},
        // Checked once Qt took its own options, so a display is there.
        {{QStringLiteral("--colour")}, true, "不认识的参数：--colour"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("extra")},
         true,
         "不认识的参数：extra"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args, userEnvironment(tmp, c.display));
        EXPECT_EQ(r.code, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
}

TEST(CommandLine, TheChosenFolderIsLaidOutOnceAndAnUnwritableOneIsRefused)
{
    QTemporaryDir tmp;
    QProcessEnvironment env = userEnvironment(tmp, false);
    const QString stick = tmp.filePath(QStringLiteral("stick/Data"));
    const QString shared = tmp.filePath(QStringLiteral("shared/Data"));
    env.insert(QStringLiteral("TALLYFERN_DATA"), shared);

    // --data comes before TALLYFERN_DATA.
    Outcome r = run({QStringLiteral("--prepare-data"), QStringLiteral("--data"), stick}, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, stick + QStringLiteral("/\n"));
    const QString ini = stick + QStringLiteral("/Config.ini");
    const QString key = ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), ini);
    EXPECT_EQ(key.size(), 64);
    EXPECT_TRUE(QFile::exists(stick + QStringLiteral("/Data.dll")));
    EXPECT_TRUE(QFile::exists(stick + QStringLiteral("/Template/A5收据.fr3")));
    EXPECT_FALSE(QFileInfo::exists(shared));
    // Again: the folder holds an installation and keeps it.
    r = run({QStringLiteral("--prepare-data"), QStringLiteral("--data=") + stick}, env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(ReadIniString(QStringLiteral("Main"), QStringLiteral("DBKey"), QString(), ini), key);

    r = run({QStringLiteral("--prepare-data")}, env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, shared + QStringLiteral("/\n"));
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/Data.dll")));

    // A folder that cannot be made: said with its name, and nothing else happens.
    QFile file(tmp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString below = tmp.filePath(QStringLiteral("file/Data"));
    r = run({QStringLiteral("--prepare-data"), QStringLiteral("--data"), below}, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("无法建立数据目录 ") + below)) << r.err.toStdString();
}

TEST(CommandLine, ASecondStartOnTheFolderOfARunningProgramEndsWithZero)
{
    QTemporaryDir tmp;
    const QProcessEnvironment env = userEnvironment(tmp, true);
    const QString data = tmp.filePath(QStringLiteral("Data"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(TF_PROGRAM_EXE), {QStringLiteral("--data"), data});
    ASSERT_TRUE(first.waitForStarted());
    // It holds the folder once it laid it out (its sign-in window waits then).
    for (int i = 0; i < 300 && !(QFile::exists(data + QStringLiteral("/tallyfern.lock")) &&
                                 QFile::exists(data + QStringLiteral("/Data.dll")));
         ++i)
        QThread::msleep(50);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    const Outcome second = run({QStringLiteral("--data"), data}, env, 20000);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

} // namespace
