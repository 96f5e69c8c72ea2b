#include "core/xls/XlsReader.h"
#include "core/base/AppContext.h"

#include "core/base/NumberText.h"
#include "core/xls/SheetStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QtEndian>
#include <cstring>
#include <freexl.h>
#include <memory>

namespace {

constexpr int kDefaultTimeoutMs = 20000;
// After SIGKILL a reader is gone at once unless the kernel holds it (a file on a
// stalled network share); the program does not wait for it longer than this.
constexpr int kKilledWaitMs = 2000;
// Every answer within the limits fits, with the cells' coordinates and tags; a
// reader that talks on past it is not reading a workbook.
constexpr qsizetype kOutputLimit =
    qsizetype(xlsstream::kMaxTextBytes) + qsizetype(xlsstream::kMaxCells) * 16 + 4096;
// The grid ReadXlsFirstSheet builds: far more than any list a school imports.
constexpr qint64 kMaxGridCells = 4000000;

// Guards the two settings below. A run fetches both as it starts, so a change does not touch a
// reader already running.
QMutex settingsMutex;
QString readerOverride;
int timeoutMs = kDefaultTimeoutMs;

QString ReaderProgram()
{
    const QMutexLocker lock(&settingsMutex);
    if (!readerOverride.isEmpty()) return readerOverride;
    // Beside the program in the build and a portable copy; an installed program
    // keeps it with its helpers (libexec/tallyfern next to its bin folder).
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("tallyfern-xlsreader");
    const QString beside = dir.filePath(name);
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString installed = QDir::cleanPath(dir.filePath(QStringLiteral(TF_LIBEXEC_FROM_BIN "/") + name));
    return QFileInfo(installed).isExecutable() ? installed : beside;
}

int ReaderTimeout()
{
    const QMutexLocker lock(&settingsMutex);
    return timeoutMs;
}

QString Reason(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return QStringLiteral("文件开头不是工作簿的格式");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("文件不完整，可能只复制或下载了一部分");
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return QStringLiteral("文件结构已损坏");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("工作簿内容已损坏或格式不受支持");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("文字编码不受支持");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件已严重损坏");
    default:
        // What the operator can do; the reader's own code for whoever helps.
        return QStringLiteral("工作簿内容已损坏或格式不受支持，请在 Excel 或 WPS 中打开后另存为 .xlsx 再导入") +
               DetailsMark() + QStringLiteral("FreeXL 代码 %1").arg(code);
    }
}

// The reader's own test (reader/ReadFirstSheet.cpp), for the wording of messages.
bool IsZip(const QString& path)
{
    QFile f(path);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    return head == QByteArrayLiteral("PK\x03\x04") || head == QByteArrayLiteral("PK\x05\x06");
}

// What the reader said, or Garbled for anything that does not follow the stream's
// form to its last byte.
struct Answer
{
    enum Kind
    {
        Cells,
        Refused,
        ReaderRefused,
        Password,
        NoSheet,
        Garbled
    } kind = Garbled;
    int code = 0; // Refused, ReaderRefused
};

class StreamDecoder
{
public:
    explicit StreamDecoder(const QByteArray& bytes) : m_bytes(bytes) {}

    Answer decode(WorkbookSheet* sheet)
    {
        if (!m_bytes.startsWith(QByteArray::fromRawData(xlsstream::kMagic, xlsstream::kMagicSize))) return {};
        m_pos = xlsstream::kMagicSize;
        quint8 tag = 0;
        if (!u8(&tag)) return {};
        switch (tag) {
        case xlsstream::kRefused: {
            quint32 code = 0;
            if (!u32(&code) || !atEnd()) return {};
            return {Answer::Refused, static_cast<qint32>(code)};
        }
        case xlsstream::kReaderRefused: {
            quint8 code = 0;
            if (!u8(&code) || !atEnd()) return {};
            return {Answer::ReaderRefused, code};
        }
        case xlsstream::kPassword:
            return atEnd() ? Answer{Answer::Password} : Answer{};
        case xlsstream::kNoSheet:
            return atEnd() ? Answer{Answer::NoSheet} : Answer{};
        case xlsstream::kSheet:
            return cells(sheet) ? Answer{Answer::Cells} : Answer{};
        default:
            return {};
        }
    }

private:
    bool cells(WorkbookSheet* sheet)
    {
        quint32 rows = 0, columns = 0, count = 0;
        if (!u32(&rows) || !u32(&columns) || !u32(&count)) return false;
        // Within the limits, and every cell takes at least 9 bytes: nothing is
        // reserved for counts the stream cannot back.
        if (rows > xlsstream::kMaxRows || columns > xlsstream::kMaxColumns || count > xlsstream::kMaxCells ||
            count > remaining() / 9 || (count == 0) != (rows == 0 || columns == 0))
            return false;
        sheet->cells.reserve(count);
        qint64 previous = -1;
        quint32 lastColumn = 0;
        qint64 textBytes = 0;
        for (quint32 i = 0; i < count; ++i) {
            quint32 row = 0, column = 0;
            quint8 tag = 0;
            if (!u32(&row) || !u32(&column) || !u8(&tag)) return false;
            // Row by row, left to right, each cell once, inside the size given.
            const qint64 at = qint64(row) * xlsstream::kMaxColumns + column;
            if (row >= rows || column >= columns || at <= previous) return false;
            previous = at;
            lastColumn = std::max(lastColumn, column);
            SheetCell cell{static_cast<int>(row), static_cast<int>(column), {}};
            if (!value(tag, &cell.text, &textBytes)) return false;
            sheet->cells.append(std::move(cell));
        }
        // The size is that of the cells: trailing empty rows and columns were dropped.
        if (count > 0 && (sheet->cells.constLast().row + 1 != int(rows) || lastColumn + 1 != columns))
            return false;
        quint8 end = 0;
        if (!u8(&end) || end != xlsstream::kEnd || !atEnd()) return false;
        sheet->rowCount = static_cast<int>(rows);
        sheet->columnCount = static_cast<int>(columns);
        return true;
    }

    bool value(quint8 tag, QString* text, qint64* textBytes)
    {
        switch (tag) {
        case xlsstream::kInt: {
            quint32 v = 0;
            if (!u32(&v)) return false;
            *text = QString::number(static_cast<qint32>(v));
            return true;
        }
        // At most 15 significant digits and no exponent: 13800138000 stays as typed.
        case xlsstream::kDouble: {
            const char* p = take(8);
            if (!p) return false;
            const quint64 bits = qFromLittleEndian<quint64>(p);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            *text = ShortestText(v);
            return true;
        }
        // Dates and times come as text in the program's own formats.
        case xlsstream::kText: {
            quint32 size = 0;
            if (!u32(&size) || size == 0 || size > remaining()) return false;
            *textBytes += size;
            if (*textBytes > qint64(xlsstream::kMaxTextBytes)) return false;
            *text = QString::fromUtf8(take(size), size);
            return true;
        }
        default:
            return false;
        }
    }

    qsizetype remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    const char* take(qsizetype n)
    {
        if (n > remaining()) return nullptr;
        const char* p = m_bytes.constData() + m_pos;
        m_pos += n;
        return p;
    }
    bool u8(quint8* v)
    {
        const char* p = take(1);
        if (p) *v = static_cast<quint8>(*p);
        return p;
    }
    bool u32(quint32* v)
    {
        const char* p = take(4);
        if (p) *v = qFromLittleEndian<quint32>(p);
        return p;
    }

    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

// NotStarted is kept apart because its message names the reader program, while Failed is reported
// as a damaged workbook.
enum class Run
{
    Finished,
    NotStarted,
    Failed
};

// Runs the reader on the file; its whole stdout in *out when it ran to a normal
// end within the time and output limits.
Run RunReader(const QString& path, QByteArray* out)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(ReaderProgram());
    p->setArguments({QFileInfo(path).absoluteFilePath()});
    p->setStandardInputFile(QProcess::nullDevice());
    // A crashing reader's report is of no use to the operator.
    p->setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(ReaderTimeout());
    const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)); };
    p->start();
    if (!p->waitForStarted(left()))
        return p->error() == QProcess::FailedToStart ? Run::NotStarted : Run::Failed;
    bool cut = false;
    while (p->state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || out->size() > kOutputLimit) {
            cut = true;
            break;
        }
        // No more output for now: time is up, or the reader closed its output and
        // only its end is to come (waiting for that keeps this loop from spinning).
        if (!p->waitForReadyRead(left()) && p->state() != QProcess::NotRunning) p->waitForFinished(left());
        out->append(p->readAllStandardOutput());
    }
    if (cut) {
        p->kill();
        // QProcess's destructor would wait up to 30 s more for a reader the kernel
        // holds; such a one is left to end by itself.
        if (!p->waitForFinished(kKilledWaitMs)) (void)p.release();
        return Run::Failed;
    }
    out->append(p->readAllStandardOutput());
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) return Run::Failed;
    return Run::Finished;
}

QString RefusalReason(int code)
{
    switch (code) {
    case xlsstream::kTooManyCells:
        return QStringLiteral("工作表中有内容的单元格超过 %1 万个，请分成几个文件导入")
            .arg(xlsstream::kMaxCells / 10000);
    case xlsstream::kTooMuchText:
        return QStringLiteral("工作表中的文字超过 %1 MB，请分成几个文件导入")
            .arg(xlsstream::kMaxTextBytes >> 20);
    case xlsstream::kPartTooLarge:
        return QStringLiteral("其中的内容解压后超过 %1 MB，可能是恶意构造的文件")
            .arg(xlsstream::kMaxPartBytes >> 20);
    case xlsstream::kEntityDeclarations:
        return QStringLiteral("其中含有文档类型或实体声明（DTD），出于安全原因不予读取");
    case xlsstream::kDamagedZip:
        return QStringLiteral("文件不完整或已损坏，可能只复制或下载了一部分");
    case xlsstream::kNotSpreadsheet:
        return QStringLiteral("压缩文件中没有 Excel 工作表，可能是其他程序的文件");
    case xlsstream::kDamagedText:
        return QStringLiteral("工作簿中的长文本已损坏，无法完整读取");
    case xlsstream::kDamagedXml:
    default:
        return QStringLiteral("工作簿内容已损坏或格式不受支持");
    }
}

} // namespace

void SetXlsReaderProgram(const QString& path)
{
    const QMutexLocker lock(&settingsMutex);
    readerOverride = path;
}

void SetXlsReaderTimeout(int milliseconds)
{
    const QMutexLocker lock(&settingsMutex);
    timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

bool ReadWorkbookFirstSheet(const QString& path, WorkbookSheet* sheet, QString* error)
{
    *sheet = {};
    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    const bool zip = info.isFile() && IsZip(path);
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = zip ? QStringLiteral("无法读取文件：%1 不是有效的 Excel 工作簿（.xlsx）：%2")
                               .arg(name, reason)
                         : QStringLiteral("无法读取文件：%1 不是有效的 Excel 97-2003 工作簿（.xls）：%2")
                               .arg(name, reason);
        *sheet = {};
        return false;
    };
    // A sound workbook that cannot be read here.
    const auto refuse = [&](const QString& reason) {
        if (error) *error = QStringLiteral("无法读取文件：%1（%2）").arg(name, reason);
        *sheet = {};
        return false;
    };
    const auto damaged = [&] {
        if (error) *error = QStringLiteral("无法读取文件 %1：文件已损坏或格式不受支持").arg(info.fileName());
        *sheet = {};
        return false;
    };

    if (!info.isFile()) {
        if (error) *error = QStringLiteral("无法读取文件：%1 不存在").arg(name);
        return false;
    }
    if (info.size() == 0) return fail(QStringLiteral("文件是空的"));

    QByteArray stream;
    switch (RunReader(path, &stream)) {
    case Run::Finished:
        break;
    case Run::NotStarted:
        if (error)
            *error = QStringLiteral("无法读取文件 %1：找不到读取工作簿的程序 %2")
                         .arg(info.fileName(), QDir::toNativeSeparators(ReaderProgram()));
        return false;
    case Run::Failed:
        return damaged();
    }

    const Answer answer = StreamDecoder(stream).decode(sheet);
    switch (answer.kind) {
    case Answer::Cells:
        return true;
    case Answer::Refused:
        return fail(Reason(answer.code));
    case Answer::ReaderRefused:
        if (answer.code == xlsstream::kTooManyCells || answer.code == xlsstream::kTooMuchText)
            return refuse(RefusalReason(answer.code));
        return fail(RefusalReason(answer.code));
    case Answer::Password:
        return refuse(QStringLiteral("工作簿设有密码保护，请在 Excel 中取消密码后重新保存"));
    case Answer::NoSheet:
        return refuse(QStringLiteral("工作簿中没有工作表"));
    case Answer::Garbled:
        break;
    }
    return damaged();
}

bool ReadXlsFirstSheet(const QString& path, QList<QStringList>* rows, QString* error)
{
    rows->clear();
    WorkbookSheet sheet;
    if (!ReadWorkbookFirstSheet(path, &sheet, error)) return false;
    if (qint64(sheet.rowCount) * sheet.columnCount > kMaxGridCells) {
        if (error)
            *error = QStringLiteral("无法读取文件：%1（工作表的范围太大：%2 行 × %3 列）")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(sheet.rowCount)
                         .arg(sheet.columnCount);
        return false;
    }
    rows->reserve(sheet.rowCount);
    for (int r = 0; r < sheet.rowCount; ++r)
        rows->append(QStringList(sheet.columnCount, QString()));
    for (SheetCell& cell : sheet.cells)
        (*rows)[cell.row][cell.column] = std::move(cell.text);
    return true;
}
