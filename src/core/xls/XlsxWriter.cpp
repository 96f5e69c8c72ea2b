#include "core/xls/XlsxWriter.h"

#include "core/base/Decimal.h"
#include "core/base/NumberText.h"
#include "core/base/Progress.h"
#include "core/xls/WorkbookParts.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

constexpr qsizetype kMaxColumns = LXW_COL_MAX;
constexpr qsizetype kDataRowsPerSheet = LXW_ROW_MAX - 1; // the header row comes first
constexpr qsizetype kMaxCellText = 32767;                // what an Excel cell holds
// Above this many rows each sheet goes to its temporary file row by row
// (libxlsxwriter's constant memory) instead of being held whole.
constexpr qsizetype kConstantMemoryRows = 10000;
constexpr qsizetype kWidthSampleRows = 200;
constexpr double kNoDate = -1;

// libxlsxwriter prints numbers with the C library, which follows LC_NUMERIC: a
// desktop set to a comma-decimal locale would write "9,97". This thread writes
// with the C locale while the workbook is made.
class CNumericLocale
{
public:
    CNumericLocale() : m_c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_c) m_old = uselocale(m_c);
    }
    ~CNumericLocale()
    {
        if (!m_c) return;
        uselocale(m_old);
        freelocale(m_c);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_old = LC_GLOBAL_LOCALE;
};

QString ReasonOf(lxw_error e)
{
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("无法创建文件，请检查文件夹是否允许写入");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("无法使用临时文件，磁盘可能已满");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("写入压缩内容时出错，磁盘可能已满");
    default:
        break;
    }
    return QStringLiteral("Excel 工作簿写入出错：%1").arg(QString::fromUtf8(lxw_strerror(e)));
}

// Days since 1899-12-30, as Excel counts them, with the time as a fraction;
// kNoDate before 1900-03-01 (where Excel's count is off by its leap day 1900-02-29)
// or after 9999.
double ExcelDate(const QDate& date, const QTime& time)
{
    if (!date.isValid() || date < QDate(1900, 3, 1) || date.year() > 9999) return kNoDate;
    const double day = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    return day + (time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

int Digits(QStringView s, qsizetype at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(at + i);
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

enum class DateShape
{
    None,
    Day,     // yyyy-MM-dd
    Minutes, // yyyy-MM-dd HH:mm
    Seconds, // yyyy-MM-dd HH:mm:ss
};

// The program's stored forms of a date: yyyy-MM-dd, then " HH:mm" or " HH:mm:ss".
DateShape ParseDateText(QStringView s, QDate* date, QTime* time)
{
    if (s.size() != 10 && s.size() != 16 && s.size() != 19) return DateShape::None;
    if (s.at(4) != u'-' || s.at(7) != u'-') return DateShape::None;
    *date = QDate(Digits(s, 0, 4), Digits(s, 5, 2), Digits(s, 8, 2));
    if (!date->isValid()) return DateShape::None;
    *time = QTime(0, 0);
    if (s.size() == 10) return DateShape::Day;
    if (s.at(10) != u' ' || s.at(13) != u':' || (s.size() == 19 && s.at(16) != u':')) return DateShape::None;
    *time = QTime(Digits(s, 11, 2), Digits(s, 14, 2), s.size() == 19 ? Digits(s, 17, 2) : 0);
    if (!time->isValid()) return DateShape::None;
    return s.size() == 16 ? DateShape::Minutes : DateShape::Seconds;
}

// A whole number a double holds exactly, so that a long number is not rounded
// into another one (beyond 2^53 it stays text).
bool ExactInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Long:
        return std::llabs(v.toLongLong()) <= (1LL << 53);
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return v.toULongLong() <= (1ULL << 53);
    default:
        return true;
    }
}

class Book
{
public:
    Book(const QString& file, const QString& tmpdir, bool constantMemory)
        : m_file(QFile::encodeName(file)), m_tmpdir(QFile::encodeName(tmpdir))
    {
        lxw_workbook_options options{};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(m_file.constData(), &options);
        if (!m_book) return;
        m_bold = workbook_add_format(m_book);
        m_money = workbook_add_format(m_book);
        m_day = workbook_add_format(m_book);
        m_minutes = workbook_add_format(m_book);
        m_seconds = workbook_add_format(m_book);
        m_time = workbook_add_format(m_book);
        m_text = workbook_add_format(m_book);
        if (!m_bold || !m_money || !m_day || !m_minutes || !m_seconds || !m_time || !m_text) return;
        format_set_bold(m_bold);
        format_set_num_format(m_money, "#,##0.00");
        format_set_num_format(m_day, "yyyy-mm-dd");
        format_set_num_format(m_minutes, "yyyy-mm-dd hh:mm");
        format_set_num_format(m_seconds, "yyyy-mm-dd hh:mm:ss");
        format_set_num_format(m_time, "hh:mm:ss");
        format_set_num_format(m_text, "@");
        m_ready = true;
    }
    ~Book()
    {
        // Not closed: nothing more is written, and the temporary file goes.
        if (m_book) lxw_workbook_free(m_book);
    }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    bool ready() const { return m_ready; }
    lxw_workbook* get() const { return m_book; }
    lxw_error close()
    {
        lxw_workbook* book = m_book;
        m_book = nullptr; // closing frees it, whatever the outcome
        return workbook_close(book);
    }

    lxw_format* bold() const { return m_bold; }
    lxw_format* money() const { return m_money; }
    lxw_format* text() const { return m_text; }
    lxw_format* dateFormat(DateShape shape) const
    {
        switch (shape) {
        case DateShape::Day:
            return m_day;
        case DateShape::Minutes:
            return m_minutes;
        case DateShape::None:
            return m_time;
        case DateShape::Seconds:
            break;
        }
        return m_seconds;
    }

private:
    QByteArray m_file;
    QByteArray m_tmpdir;
    lxw_workbook* m_book = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_money = nullptr;
    lxw_format* m_day = nullptr;
    lxw_format* m_minutes = nullptr;
    lxw_format* m_seconds = nullptr;
    lxw_format* m_time = nullptr;
    lxw_format* m_text = nullptr;
    bool m_ready = false;
};

class SheetWriter
{
public:
    SheetWriter(const XlsTable& t, const Book& book, int columns, Progress* progress)
        : m_t(t), m_book(book), m_columns(columns), m_progress(progress)
    {
    }

    // The cell that stopped the sheet, when a write failed.
    QString problem() const { return m_problem; }
    bool stopped() const { return m_stopped; }

    bool write(lxw_worksheet* ws, qsizetype first, qsizetype end)
    {
        m_ws = ws;
        if (!widths(first, std::min(end, first + kWidthSampleRows))) return false;
        worksheet_freeze_panes(ws, 1, 0);
        for (qsizetype c = 0; c < m_t.header.size(); ++c)
            if (!text(0, c, m_t.header.at(c), m_book.bold())) return false;
        for (qsizetype r = first; r < end; ++r) {
            if (r % 1024 == 0 && !GoOn(m_progress, r, m_t.rows.size())) {
                m_stopped = true;
                return false;
            }
            const QVariantList& row = m_t.rows.at(r);
            const auto sheetRow = static_cast<lxw_row_t>(r - first + 1);
            for (qsizetype c = 0; c < row.size(); ++c)
                if (!cell(sheetRow, c, row.at(c), kindOf(r, c))) return false;
        }
        return true;
    }

private:
    XlsKind kindOf(qsizetype row, qsizetype col) const
    {
        const size_t r = static_cast<size_t>(row);
        const int layout = r < m_t.rowLayout.size() ? m_t.rowLayout[r] : 0;
        if (layout == 0) return col < m_t.columns.size() ? m_t.columns.at(col).kind : XlsKind::General;
        if (layout > m_t.layouts.size()) return XlsKind::General;
        const QList<XlsKind>& kinds = m_t.layouts.at(layout - 1);
        return col < kinds.size() ? kinds.at(col) : XlsKind::General;
    }

    bool check(lxw_error e, lxw_row_t row, qsizetype col)
    {
        if (e == LXW_NO_ERROR) return true;
        m_problem = QStringLiteral("第 %1 行第 %2 列：%3").arg(row + 1).arg(col + 1).arg(ReasonOf(e));
        return false;
    }

    bool text(lxw_row_t row, qsizetype col, const QString& s, lxw_format* format = nullptr)
    {
        if (s.isEmpty()) return true;
        if (s.size() > kMaxCellText) {
            m_problem = QStringLiteral("第 %1 行第 %2 列的文字有 %3 个字符，Excel 的一个单元格最多 %4 个字符")
                            .arg(row + 1)
                            .arg(col + 1)
                            .arg(s.size())
                            .arg(kMaxCellText);
            return false;
        }
        return check(
            worksheet_write_string(m_ws, row, static_cast<lxw_col_t>(col), s.toUtf8().constData(), format),
            row, col);
    }

    bool number(lxw_row_t row, qsizetype col, double v, lxw_format* format = nullptr)
    {
        // A number cell cannot hold NaN or infinity: show what the grid shows.
        if (!std::isfinite(v)) return text(row, col, ShortestText(v));
        return check(worksheet_write_number(m_ws, row, static_cast<lxw_col_t>(col), v, format), row, col);
    }

    bool date(lxw_row_t row, qsizetype col, const QDate& d, const QTime& t, DateShape shape,
              const QString& shown)
    {
        const double serial = ExcelDate(d, t);
        if (serial == kNoDate) return text(row, col, shown);
        return number(row, col, serial, m_book.dateFormat(shape));
    }

    bool cell(lxw_row_t row, qsizetype col, const QVariant& v, XlsKind kind)
    {
        if (v.isNull()) return true;
        const int type = v.typeId();
        if (kind == XlsKind::Text) return text(row, col, CellText(v));
        if (XlsNumberType(type)) {
            if (!ExactInteger(v)) return text(row, col, v.toString());
            return number(row, col, type == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toDouble(),
                          kind == XlsKind::Money ? m_book.money() : nullptr);
        }
        switch (type) {
        case QMetaType::QDate:
            return date(row, col, v.toDate(), QTime(), DateShape::Day, CellText(v));
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            return date(row, col, dt.date(), dt.time(), DateShape::Seconds, CellText(v));
        }
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            if (!t.isValid()) return true;
            return number(row, col, t.msecsSinceStartOfDay() / 86400000.0,
                          m_book.dateFormat(DateShape::None));
        }
        default:
            break;
        }
        const QString s = CellText(v);
        if (kind == XlsKind::Money) {
            // A stored amount's text is the amount: the number it reads as.
            if (Decimal::parse(s)) return number(row, col, s.trimmed().toDouble(), m_book.money());
        } else if (kind == XlsKind::Date) {
            QDate d;
            QTime t;
            if (const DateShape shape = ParseDateText(s, &d, &t); shape != DateShape::None)
                return date(row, col, d, t, shape, s);
        }
        return text(row, col, s);
    }

    // What a cell shows, for its column's width.
    int shownWidth(const QVariant& v, XlsKind kind) const
    {
        if (v.isNull()) return 0;
        const QString s = CellText(v);
        if (kind == XlsKind::Money && Decimal::parse(s)) return DisplayWidth(MoneyText(s));
        return DisplayWidth(s);
    }

    bool widths(qsizetype first, qsizetype sampleEnd)
    {
        QList<int> chars(m_columns, 8);
        for (qsizetype c = 0; c < m_t.header.size(); ++c)
            chars[c] = std::max(chars[c], DisplayWidth(m_t.header.at(c)));
        for (qsizetype r = first; r < sampleEnd; ++r) {
            const QVariantList& row = m_t.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c)
                chars[c] = std::max(chars[c], shownWidth(row.at(c), kindOf(r, c)));
        }
        for (int c = 0; c < m_columns; ++c) {
            const int pixels = c < m_t.columns.size() ? m_t.columns.at(c).pixels : 0;
            // What is typed into a text column later stays text too.
            const bool text = c < m_t.columns.size() && m_t.columns.at(c).kind == XlsKind::Text;
            lxw_format* format = text ? m_book.text() : nullptr;
            const auto col = static_cast<lxw_col_t>(c);
            const lxw_error e = pixels > 0 ? worksheet_set_column_pixels(m_ws, col, col, pixels, format)
                                           : worksheet_set_column(m_ws, col, col, std::min(chars[c] + 2, 60), format);
            if (!check(e, 0, c)) return false;
        }
        return true;
    }

    const XlsTable& m_t;
    const Book& m_book;
    int m_columns;
    Progress* m_progress;
    lxw_worksheet* m_ws = nullptr;
    QString m_problem;
    bool m_stopped = false;
};

bool SyncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool WriteXlsx(const QString& path, const XlsTable& table, QString* error, Progress* progress)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("无法保存文件：%1（%2）").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    const auto stopped = [&] {
        if (error) error->clear();
        return false;
    };

    qsizetype columns = table.header.size();
    for (const QVariantList& row : table.rows)
        columns = std::max(columns, row.size());
    if (columns > kMaxColumns)
        return fail(QStringLiteral("表格有 %1 列，Excel 工作簿最多 %2 列").arg(columns).arg(kMaxColumns));

    const QFileInfo target(path);
    if (!target.absoluteDir().exists()) return fail(QStringLiteral("文件夹不存在"));
    // The workbook is made under a name of its own beside the target (private to
    // its owner, removed whatever happens unless it was renamed).
    QTemporaryFile temp(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX")));
    if (!temp.open()) return fail(temp.errorString());
    temp.close();

    const CNumericLocale cLocale;
    Book book(temp.fileName(), target.absolutePath(), table.rows.size() > kConstantMemoryRows);
    if (!book.ready()) return fail(ReasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));

    const QString base = SheetBaseName(table.sheetName);
    SheetWriter writer(table, book, static_cast<int>(columns), progress);
    qsizetype first = 0;
    int number = 0;
    do {
        const qsizetype end = std::min(first + kDataRowsPerSheet, table.rows.size());
        const QString name = NumberedSheetName(base, ++number);
        lxw_worksheet* ws = workbook_add_worksheet(book.get(), name.toUtf8().constData());
        if (!ws) return fail(QStringLiteral("工作表名“%1”不能使用").arg(name));
        if (!writer.write(ws, first, end)) return writer.stopped() ? stopped() : fail(writer.problem());
        first = end;
    } while (first < table.rows.size());
    if (!GoOn(progress, table.rows.size(), table.rows.size())) return stopped();

    if (const lxw_error e = book.close(); e != LXW_NO_ERROR) return fail(ReasonOf(e));
    if (!SyncToDisk(temp.fileName())) return fail(QStringLiteral("无法写入磁盘"));
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false); // it is the target now
    return true;
}
