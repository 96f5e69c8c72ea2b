/*
 * Reads the first sheet of a workbook through FreeXL into lists of texts, row by row. The file is
 * checked for existence and size, opened, checked for a password and for sheets, and only then are
 * the sheet's dimensions and cells read, each step relying on the one before. Failures end with an
 * empty row list and, if the caller passed an error pointer, a message built from the path and a
 * reason.
 */
#include "data/xls/XlsReader.h"

#include "data/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>
#include <memory>

namespace {

// Groups FreeXL's codes by what they mean to the user; a code without a group is shown as its
// number, so it can still be looked up.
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
    // These four bytes open a ZIP archive, the container of .xlsx, so other ZIP files match too.
    // That is why this is asked only after FreeXL has refused the file, to choose the better
    // message.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArrayLiteral("PK\x03\x04");
}

struct Closer
{
    // Run by unique_ptr on every return path, but not for a null handle.
    void operator()(const void* handle) const { freexl_close(handle); }
};

QString CellText(const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    // At most 15 significant digits and no exponent: 13800138000 stays as typed.
    case FREEXL_CELL_DOUBLE:
        return ShortestText(v.value.double_value);
    // FreeXL gives dates and times as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and
    // "HH:MM:SS", which are the program's own formats.
    case FREEXL_CELL_TEXT:
    // These five types share one branch because FreeXL delivers them all as UTF-8 text in
    // text_value.
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(v.value.text_value);
    // An empty cell still yields a text, so the columns to its right keep their positions.
    default:
        return QString();
    }
}

} // namespace

bool ReadXlsFirstSheet(const QString& path, QList<QStringList>* rows, QString* error)
{
    rows->clear();
    const QString name = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString& reason) {
        // The two-argument arg() fills both places in one pass, so a file name containing "%2" is
        // not itself replaced.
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

    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("无法读取文件：%1 不存在").arg(name);
        // The rows were cleared on entry, so this direct return also leaves them empty.
        return false;
    }
    if (info.size() == 0) return fail(QStringLiteral("文件是空的"));

    const void* raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &raw);
    // FreeXL wants its handle closed even when opening failed.
    const std::unique_ptr<const void, Closer> handle(raw);
    if (opened != FREEXL_OK) {
        if (LooksLikeXlsx(path))
            return fail(QStringLiteral(
                "这是 Excel 2007 及以后的 .xlsx 文件，请在 Excel 中另存为“Excel 97-2003 工作簿”"));
        return fail(Reason(opened));
    }

    unsigned int value = 0;
    // Checked before any cell is read, so that a protected workbook gets advice on removing the
    // password rather than a general reading error. If the query itself fails, reading goes on.
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED)
        return refuse(QStringLiteral("工作簿设有密码保护，请在 Excel 中取消密码后重新保存"));
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &value) != FREEXL_OK || value == 0)
        return refuse(QStringLiteral("工作簿中没有工作表"));

    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    // The dimensions and cell calls work on the active worksheet, so sheet 0 must be selected
    // first. A failed selection skips the dimensions call and keeps its own code for the message.
    int rc = freexl_select_active_worksheet(raw, 0);
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(raw, &rowCount, &columnCount);
    if (rc != FREEXL_OK) return fail(Reason(rc));

    rows->reserve(rowCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        QStringList row;
        row.reserve(columnCount);
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell;
            rc = freexl_get_cell_value(raw, r, c, &cell);
            // One unreadable cell fails the whole read; fail() discards the rows gathered so far,
            // so the caller never gets part of a sheet.
            if (rc != FREEXL_OK) return fail(Reason(rc));
            row.append(CellText(cell));
        }
        rows->append(std::move(row));
    }
    return true;
}
