#include "support/WorkbookReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {
const char* kDump = R"(
import json, sys, datetime, openpyxl
from openpyxl.utils import get_column_letter
book = openpyxl.load_workbook(sys.argv[1])
out = []
def value(c):
    v = c.value
    if v is None: return ""
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)): return v.isoformat()
    if isinstance(v, bool): return "1" if v else "0"
    if isinstance(v, (int, float)): return repr(v)
    return str(v)
for ws in book.worksheets:
    rows = [[{"t": "" if c.value is None else c.data_type, "v": value(c), "f": c.number_format,
              "b": bool(c.font and c.font.b)} for c in row] for row in ws.iter_rows()]
    widths = []
    for i in range(1, ws.max_column + 1):
        d = ws.column_dimensions.get(get_column_letter(i))
        widths.append(d.width if d is not None and d.customWidth else 0)
    out.append({"name": ws.title, "freeze": ws.freeze_panes or "", "widths": widths, "rows": rows})
sys.stdout.write(json.dumps(out))
)";
} // namespace

QString OpenpyxlPython()
{
    // Debian's python3-openpyxl lives in the system interpreter, which may not be the first on PATH.
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

bool ReadWithOpenpyxl(const QString& path, QList<OpenpyxlSheet>* sheets, QString* error)
{
    const QString python = OpenpyxlPython();
    if (python.isEmpty()) {
        *error = QStringLiteral("no python3 with openpyxl (python3-openpyxl)");
        return false;
    }
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kDump), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    sheets->clear();
    const QJsonArray book = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const auto& s : book) {
        OpenpyxlSheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        sheet.freeze = s[QStringLiteral("freeze")].toString();
        for (const auto& w : s[QStringLiteral("widths")].toArray())
            sheet.widths << w.toDouble();
        for (const auto& r : s[QStringLiteral("rows")].toArray()) {
            QList<OpenpyxlCell> row;
            for (const auto& c : r.toArray())
                row.append({c[QStringLiteral("t")].toString(), c[QStringLiteral("v")].toString(),
                            c[QStringLiteral("f")].toString(), c[QStringLiteral("b")].toBool()});
            sheet.rows << row;
        }
        sheets->append(sheet);
    }
    return true;
}

QString SofficeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool LibreOfficeCsv(const QString& path, QStringList* lines, QString* error)
{
    const QString soffice = SofficeProgram();
    if (soffice.isEmpty()) {
        *error = QStringLiteral("soffice not found (libreoffice-calc-nogui)");
        return false;
    }
    // A profile of its own, so that runs side by side do not wait for each other.
    QTemporaryDir profile;
    QTemporaryDir out;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Comma, double quote, UTF-8, from line 1, cells as shown.
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
             QStringLiteral("--outdir"), out.path(), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = QStringLiteral("soffice failed: ") + QString::fromUtf8(p.readAll());
        return false;
    }
    QFile csv(QDir(out.path()).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("soffice wrote no CSV: ") + QString::fromUtf8(p.readAll());
        return false;
    }
    *lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    if (!lines->isEmpty() && lines->last().isEmpty()) lines->removeLast();
    for (QString& line : *lines)
        if (line.endsWith(u'\r')) line.chop(1);
    return true;
}
