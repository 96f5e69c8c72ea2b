#pragma once
// Workbooks for the reader tests: the committed files of tests/data/fixtures, and
// those its workbooks.py writes on demand (with Python's zipfile, or openpyxl).

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QString FixtureWorkbook(const QString& name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../data/fixtures/") + name;
}

// Debian's Python modules live in the system interpreter, which may not be the first on PATH.
inline QString SystemPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Writes a workbook of `kind` (see workbooks.py) to `path`; false with the
// script's complaint in *why when it could not.
inline bool MakeWorkbook(const QString& kind, const QString& path, int n = -1, QString* why = nullptr)
{
    QStringList args{FixtureWorkbook(QStringLiteral("workbooks.py")), kind, path};
    if (n >= 0) args << QString::number(n);
    QProcess p;
    p.start(SystemPython(), args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && why) *why = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
    return ok;
}

// True when python3 can import the module (openpyxl, say).
inline bool PythonHas(const char* module)
{
    QProcess p;
    p.start(SystemPython(), {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
