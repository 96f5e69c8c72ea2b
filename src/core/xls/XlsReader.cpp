#include "core/xls/XlsReader.h"

#include "core/db/NumberText.h"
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

namespace {

constexpr int kDefaultTimeoutMs = 20000;
// More than the largest sheet (65,536 x 256 cells) of ordinary texts needs; a
// reader that talks on past it is not reading a workbook.
constexpr qsizetype kOutputLimit = qsizetype(768) << 20;

constexpr quint32 kMaxRows = 65536;
constexpr quint32 kMaxColumns = 256;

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
        return QStringLiteral("读取失败（代码 %1）").arg(code);
    }
}

// A renamed .xlsx is the most common wrong file: say so.
bool LooksLikeXlsx(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArrayLiteral("PK\x03\x04");
}

// What the reader said, or Garbled for anything that does not follow the stream's
// form to its last byte.
struct Answer
{
    enum Kind
    {
        Rows,
        Refused,
        Password,
        NoSheet,
        Garbled
    } kind = Garbled;
    int code = 0; // Refused
};

class StreamDecoder
{
public:
    explicit StreamDecoder(const QByteArray& bytes) : m_bytes(bytes) {}

    Answer decode(QList<QStringList>* rows)
    {
        if (!m_bytes.startsWith(QByteArray::fromRawData(xlsstream::kMagic, xlsstream::kMagicSize))) return {};
        m_pos = xlsstream::kMagicSize;
        quint8 tag = 0;
        if (!u8(&tag)) return {};
        switch (tag) {
        case xlsstream::kRefused:
            return refused();
        case xlsstream::kPassword:
            return atEnd() ? Answer{Answer::Password} : Answer{};
        case xlsstream::kNoSheet:
            return atEnd() ? Answer{Answer::NoSheet} : Answer{};
        case xlsstream::kSheet:
            return sheet(rows);
        default:
            return {};
        }
    }

private:
    Answer refused()
    {
        quint32 code = 0;
        if (!u32(&code) || !atEnd()) return {};
        return {Answer::Refused, static_cast<qint32>(code)};
    }

    Answer sheet(QList<QStringList>* rows)
    {
        quint32 rowCount = 0, columnCount = 0;
        if (!u32(&rowCount) || !u32(&columnCount)) return {};
        // No more than a sheet holds, and every cell takes at least a byte: nothing is
        // reserved for counts the stream cannot back.
        if (rowCount > kMaxRows || columnCount > kMaxColumns) return {};
        if (columnCount > 0 && rowCount > remaining() / columnCount) return {};
        rows->reserve(rowCount);
        for (quint32 r = 0; r < rowCount; ++r) {
            QStringList row;
            row.reserve(columnCount);
            for (quint32 c = 0; c < columnCount; ++c) {
                quint8 tag = 0;
                if (!u8(&tag)) return {};
                if (tag == xlsstream::kRefused) return refused();
                QString text;
                if (!cell(tag, &text)) return {};
                row.append(std::move(text));
            }
            rows->append(std::move(row));
        }
        quint8 end = 0;
        if (!u8(&end) || end != xlsstream::kEnd || !atEnd()) return {};
        return {Answer::Rows};
    }

    bool cell(quint8 tag, QString* text)
    {
        switch (tag) {
        case xlsstream::kEmpty:
            return true;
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
        // FreeXL gives dates and times as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and
        // "HH:MM:SS", which are the program's own formats.
        case xlsstream::kText: {
            quint32 size = 0;
            if (!u32(&size) || size > remaining()) return false;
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
    QProcess p;
    p.setProgram(ReaderProgram());
    p.setArguments({QFileInfo(path).absoluteFilePath()});
    p.setStandardInputFile(QProcess::nullDevice());
    // A crashing reader's report is of no use to the operator.
    p.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(ReaderTimeout());
    const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)); };
    p.start();
    if (!p.waitForStarted(left()))
        return p.error() == QProcess::FailedToStart ? Run::NotStarted : Run::Failed;
    bool cut = false;
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || out->size() > kOutputLimit) {
            cut = true;
            break;
        }
        // No more output for now: time is up, or the reader closed its output and
        // only its end is to come (waiting for that keeps this loop from spinning).
        if (!p.waitForReadyRead(left()) && p.state() != QProcess::NotRunning) p.waitForFinished(left());
        out->append(p.readAllStandardOutput());
    }
    if (cut) {
        p.kill();
        p.waitForFinished(-1);
        return Run::Failed;
    }
    out->append(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return Run::Failed;
    return Run::Finished;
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

bool ReadXlsFirstSheet(const QString& path, QList<QStringList>* rows, QString* error)
{
    rows->clear();
    const QString name = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("无法读取文件：%1 不是有效的 Excel 97-2003 工作簿（.xls）：%2")
                         .arg(name, reason);
        rows->clear();
        return false;
    };
    // A sound workbook that cannot be read here.
    const auto refuse = [&](const QString& reason) {
        if (error) *error = QStringLiteral("无法读取文件：%1（%2）").arg(name, reason);
        rows->clear();
        return false;
    };
    const auto damaged = [&] {
        if (error)
            *error =
                QStringLiteral("无法读取文件 %1：文件已损坏或格式不受支持").arg(QFileInfo(path).fileName());
        rows->clear();
        return false;
    };

    const QFileInfo info(path);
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

    const Answer answer = StreamDecoder(stream).decode(rows);
    switch (answer.kind) {
    case Answer::Rows:
        return true;
    case Answer::Refused:
        if (LooksLikeXlsx(path))
            return fail(QStringLiteral(
                "这是 Excel 2007 及以后的 .xlsx 文件，请在 Excel 中另存为“Excel 97-2003 工作簿”"));
        return fail(Reason(answer.code));
    case Answer::Password:
        return refuse(QStringLiteral("工作簿设有密码保护，请在 Excel 中取消密码后重新保存"));
    case Answer::NoSheet:
        return refuse(QStringLiteral("工作簿中没有工作表"));
    case Answer::Garbled:
        break;
    }
    return damaged();
}
