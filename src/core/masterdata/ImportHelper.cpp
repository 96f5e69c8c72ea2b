#include "core/masterdata/ImportHelper.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/db/DataFolder.h"
#include "core/db/PgStore.h"
#include "core/xls/XlsReader.h"
#include "core/xls/XlsWriter.h"
#include "core/xls/XlsxWriter.h"

#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

namespace {

// The placeholders follow the order of ImportColumns, whose length also sets how many cells are
// bound. Columns, captions and the cell positions used in keyOf, nameOf and insert have to change
// together.
const char* insertSql(ImportKind kind)
{
    return kind == ImportKind::Students
               ? "insert into tb_Student (School, Grade, StudentName, StudentPhone, IDCard, Address, Major, "
                 "Teacher, "
                 "Classtime, Classroom)\r\nvalues (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
               : "insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, Remark)\r\n"
                 "values (?, ?, ?, ?, ?, ?, ?)";
}

// Only text values can equal the bound texts of the duplicate check (the
// shared store's columns hold text only).
QString keySql(ImportKind kind)
{
    if (UsingPostgres())
        return kind == ImportKind::Students ? QStringLiteral("select Grade, StudentName from tb_Student")
                                            : QStringLiteral("select Code, Name from tb_Product");
    return kind == ImportKind::Students
               ? QStringLiteral("select Grade, StudentName from tb_Student\r\n"
                                "where typeof(Grade) = 'text' and typeof(StudentName) = 'text'")
               : QStringLiteral("select Code, Name from tb_Product\r\n"
                                "where typeof(Code) = 'text' and typeof(Name) = 'text'");
}

QString message(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

QStringList ImportColumns(ImportKind kind)
{
    if (kind == ImportKind::Students)
        return {QStringLiteral("学校信息"), QStringLiteral("班级信息"), QStringLiteral("学生姓名"),
                QStringLiteral("学生电话"), QStringLiteral("身份证号"), QStringLiteral("现住地址"),
                QStringLiteral("上课内容"), QStringLiteral("上课老师"), QStringLiteral("上课时间"),
                QStringLiteral("上课地点")};
    return {QStringLiteral("收费编号"), QStringLiteral("收费名称"), QStringLiteral("单位"),
            QStringLiteral("原价"),     QStringLiteral("折扣"),     QStringLiteral("折后价"),
            QStringLiteral("备注")};
}

QString ImportTemplateName(ImportKind kind)
{
    return kind == ImportKind::Students ? QStringLiteral("学生信息导入模板.xls")
                                        : QStringLiteral("收费项目导入模板.xls");
}

QString ImportTemplateFolder()
{
    const QString name = ImportTemplateName(ImportKind::Students);
    if (QFileInfo::exists(ProgramDir() + name)) return ProgramDir();
    const QString shared = SharedDataDir(ProgramDir());
    return !shared.isEmpty() && QFileInfo::exists(shared + name) ? shared : ProgramDir();
}

QString ImportTemplateXlsxName(ImportKind kind)
{
    return ImportTemplateName(kind) + u'x';
}

bool WriteImportTemplate(ImportKind kind, const QString& path, QString* error)
{
    XlsTable table;
    table.sheetName = kind == ImportKind::Students ? QStringLiteral("学生信息") : QStringLiteral("收费项目");
    table.header = ImportColumns(kind);
    // What a school types into the Excel 2007+ template stays text: a telephone
    // or ID card number keeps its digits.
    table.columns = QList<XlsColumn>(table.header.size(), XlsColumn{XlsKind::Text, 0});
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return WriteXlsx(path, table, error);
    return WriteXls(path, table, error);
}

ImportRows StagingRows(const WorkbookSheet& sheet, int fields)
{
    ImportRows out;
    const QList<SheetCell>& cells = sheet.cells;
    qsizetype i = 0;
    int lastCaption = 0;
    for (; i < cells.size() && cells.at(i).row == 0; ++i)
        if (!cells.at(i).text.trimmed().isEmpty()) lastCaption = cells.at(i).column + 1;
    out.columns = std::max(lastCaption, std::min(fields, sheet.columnCount));
    const int imported = std::min(fields, out.columns);
    for (qsizetype k = 0; k < i && cells.at(k).column < out.columns; ++k) {
        out.title.resize(cells.at(k).column);
        out.title.append(cells.at(k).text);
    }
    while (i < cells.size()) {
        const int row = cells.at(i).row;
        QStringList kept;
        bool filled = false;
        for (; i < cells.size() && cells.at(i).row == row; ++i) {
            const SheetCell& cell = cells.at(i);
            if (cell.column >= out.columns) continue;
            filled = filled || (cell.column < imported && !cell.text.trimmed().isEmpty());
            kept.resize(cell.column);
            kept.append(cell.text);
        }
        if (filled) out.rows.append(std::move(kept));
    }
    return out;
}

// The database is not touched here; the keys are read and the statement prepared at the first row.
TImportRun::TImportRun(ImportKind kind) : m_kind(kind), m_fields(static_cast<int>(ImportColumns(kind).size()))
{
}

// Besides ending the batch, commit releases the prepared statement, so a run dropped halfway
// leaves none open.
TImportRun::~TImportRun()
{
    commit();
}

// Cells are compared untrimmed and with case: "A1" and "a1" are two keys.
TImportRun::Key TImportRun::keyOf(const QStringList& cells) const
{
    return m_kind == ImportKind::Students ? Key(cells.at(1), cells.at(2)) : Key(cells.at(0), cells.at(1));
}

const QString& TImportRun::nameOf(const QStringList& cells) const
{
    return cells.at(m_kind == ImportKind::Students ? 2 : 1);
}

bool TImportRun::open()
{
    if (m_open) return true;
    // Inside a caller's transaction the rows simply join it.
    if (!InTransaction()) {
        if (!BeginTransaction(QStringLiteral("ExecSQL"))) return false;
        m_ownTransaction = true;
    }
    m_open = true;
    return true;
}

void TImportRun::add(QStringList cells)
{
    if (m_ended) return;
    while (cells.size() < m_fields)
        cells.append(QString());
    m_rows.append({std::move(cells)});
    // Not ready or no transaction: reported; the row counts nowhere.
    if (!ready() || !open()) {
        m_rows.last().failed = true;
        return;
    }
    if (run(m_rows.last()) == Outcome::Lost) runAgain();
}

TImportRun::Outcome TImportRun::run(Row& row)
{
    const Key key = keyOf(row.cells);
    if (nameOf(row.cells).trimmed().isEmpty() || m_keys.contains(key)) {
        ++m_duplicate;
        return Outcome::Done;
    }
    const QString savepoint = QStringLiteral("savepoint import_row");
    if (m_rowSavepoints && ExecSQLRows(savepoint) < 0) {
        row.failed = true;
        return Outcome::Lost;
    }
    if (insert(row.cells)) {
        if (m_rowSavepoints) ExecSQLRows(QStringLiteral("release savepoint import_row"));
        ++m_success;
        m_keys.insert(key);
        return Outcome::Done;
    }
    // Reported; the row is not run again.
    row.failed = true;
    if (m_rowSavepoints) return ExecSQLRows(QStringLiteral("rollback to savepoint import_row")) >= 0 ? Outcome::Done
                                                                                                      : Outcome::Lost;
    // The embedded engine undoes the failed statement alone unless the failure
    // ended the transaction; the shared store loses the transaction with it.
    if (m_shared) return Outcome::Lost;
    return !m_ownTransaction || InTransaction() ? Outcome::Done : Outcome::Lost;
}

void TImportRun::runAgain()
{
    // Every try leaves out one more failed row, so this ends.
    for (;;) {
        RollbackTransaction();
        m_open = m_ownTransaction = false;
        m_success = m_duplicate = 0;
        m_keys = m_stored;
        if (!open()) {
            for (Row& row : m_rows)
                row.failed = true;
            return;
        }
        m_rowSavepoints = m_shared;
        bool lost = false;
        for (Row& row : m_rows)
            if (!row.failed && run(row) == Outcome::Lost) {
                lost = true;
                break;
            }
        if (!lost) return;
    }
}

bool TImportRun::commit()
{
    if (m_ended) return true;
    m_ended = true;
    bool ok = true;
    if (m_ownTransaction && InTransaction() && !CommitTransaction(QStringLiteral("ExecSQL"))) {
        RollbackTransaction();
        m_success = m_duplicate = 0;
        ok = false;
    }
    m_open = m_ownTransaction = false;
    m_rows.clear();
    // No statement outlives the run: the connection may be reopened after it.
    finalize();
    return ok;
}

void TImportRun::cancel()
{
    if (m_ended) return;
    m_ended = true;
    if (m_ownTransaction) RollbackTransaction();
    m_open = m_ownTransaction = false;
    m_success = m_duplicate = 0;
    m_rows.clear();
    finalize();
}

// Runs for each row but does its work only after finalize has cleared both marks, so the kind of
// store is determined anew after every commit. The loaded keys survive that. After a failure
// nothing is marked ready and the next row tries again.
bool TImportRun::ready()
{
    if (m_insert || m_shared) return true;
    if (UsingPostgres()) {
        m_shared = m_keysLoaded || loadKeys();
        return m_shared;
    }
    QString error;
    sqlite3* db = Connection(&error);
    if (!db) {
        ReportError(QStringLiteral("ExecSQL"), error);
        return false;
    }
    if (!m_keysLoaded && !loadKeys()) return false;
    if (sqlite3_prepare_v2(db, insertSql(m_kind), -1, &m_insert, nullptr) != SQLITE_OK) {
        ReportError(QStringLiteral("ExecSQL"), message(db));
        finalize();
        return false;
    }
    return true;
}

bool TImportRun::loadKeys()
{
    Query q;
    if (!GetQuery(q, keySql(m_kind))) return false;
    m_stored.reserve(q.recordCount() * 2);
    for (int r = 0; r < q.recordCount(); ++r)
        m_stored.insert(Key(q.asString(r, 0), q.asString(r, 1)));
    m_keys = m_stored;
    m_keysLoaded = true;
    return true;
}

bool TImportRun::insert(const QStringList& cells)
{
    if (m_shared) {
        // Blank texts as everywhere; a blank price or discount is empty (the
        // shared store's number columns take numbers only).
        SqlParams params(cells.begin(), cells.begin() + m_fields);
        // Positions 3, 4 and 5 are Price, Discount and DiscountPrice; a cell of blanks only is
        // bound as NULL.
        if (m_kind == ImportKind::Products)
            for (int i : {3, 4, 5})
                if (cells.at(i).trimmed().isEmpty()) params[i] = QVariant();
        return ExecSQLRows(QString::fromLatin1(insertSql(m_kind)), params) > 0;
    }
    sqlite3* db = sqlite3_db_handle(m_insert);
    // A statement that has been stepped takes no new values until it is reset.
    sqlite3_reset(m_insert);
    for (int i = 0; i < m_fields; ++i) {
        // Blank cells are stored as blank texts, never as NULL.
        const QByteArray t = cells.at(i).toUtf8();
        // SQLite counts parameters from 1. It has to take its own copy of the bytes, because the
        // buffer is gone at the end of each pass.
        sqlite3_bind_text(m_insert, i + 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    // A step can finish without storing anything, for instance when a trigger ignores the insert.
    // The change count before and after tells whether a row really went in.
    const int before = sqlite3_total_changes(db);
    const int rc = sqlite3_step(m_insert);
    if (rc != SQLITE_DONE) {
        ReportError(QStringLiteral("ExecSQL"), message(db));
        sqlite3_reset(m_insert);
        return false;
    }
    return sqlite3_total_changes(db) > before;
}

// Finalizing a null statement does nothing, so commit may call this with no batch open.
void TImportRun::finalize()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_shared = false;
}
