#include "core/masterdata/ImportHelper.h"

#include "core/db/ADOHelper.h"
#include "core/db/PgStore.h"
#include "core/xls/XlsReader.h"
#include "core/xls/XlsWriter.h"

#include <sqlcipher/sqlite3.h>

namespace {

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

bool WriteImportTemplate(ImportKind kind, const QString& path, QString* error)
{
    XlsTable table;
    table.sheetName = kind == ImportKind::Students ? QStringLiteral("学生信息") : QStringLiteral("收费项目");
    table.header = ImportColumns(kind);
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

TImportRun::TImportRun(ImportKind kind) : m_kind(kind), m_fields(static_cast<int>(ImportColumns(kind).size()))
{
}

TImportRun::~TImportRun()
{
    commit();
}

TImportRun::Key TImportRun::keyOf(const QStringList& cells) const
{
    return m_kind == ImportKind::Students ? Key(cells.at(1), cells.at(2)) : Key(cells.at(0), cells.at(1));
}

const QString& TImportRun::nameOf(const QStringList& cells) const
{
    return cells.at(m_kind == ImportKind::Students ? 2 : 1);
}

void TImportRun::add(QStringList cells)
{
    while (cells.size() < m_fields)
        cells.append(QString());
    if (!ready()) return; // reported; the row counts nowhere
    // Inside a caller's transaction the rows simply join it.
    if (m_useBatches && !m_inBatch && !InTransaction()) {
        if (BeginTransaction(QStringLiteral("ExecSQL")))
            m_inBatch = true;
        else
            m_useBatches = false;
    }
    const Key key = keyOf(cells);
    if (nameOf(cells).trimmed().isEmpty() || m_keys.contains(key)) {
        ++m_duplicate;
        if (m_inBatch) {
            ++m_batchDuplicate;
            m_batchRows.append(std::move(cells));
        }
        return;
    }
    if (insert(cells)) {
        ++m_success;
        m_keys.insert(key);
        if (m_inBatch) {
            ++m_batchSuccess;
            m_batchKeys.append(key);
            m_batchRows.append(std::move(cells));
        }
        return;
    }
    // The failed row was reported and is not run again; the rest of its batch is
    // run again when the failure took the whole transaction with it.
    // The shared store loses the whole transaction with any failed statement.
    if (m_inBatch && m_shared) RollbackTransaction();
    if (m_inBatch && !InTransaction()) dropBatch();
}

void TImportRun::commit()
{
    if (m_inBatch) {
        if (CommitTransaction(QStringLiteral("ExecSQL"))) {
            m_inBatch = false;
            m_batchRows.clear();
            m_batchKeys.clear();
            m_batchSuccess = m_batchDuplicate = 0;
        } else {
            RollbackTransaction();
            dropBatch();
        }
    }
    // No statement outlives a batch: the connection may be reopened in between.
    finalize();
}

void TImportRun::dropBatch()
{
    const QList<QStringList> rows = std::move(m_batchRows);
    m_success -= m_batchSuccess;
    m_duplicate -= m_batchDuplicate;
    for (const Key& k : std::as_const(m_batchKeys))
        m_keys.remove(k);
    m_batchRows.clear();
    m_batchKeys.clear();
    m_batchSuccess = m_batchDuplicate = 0;
    m_inBatch = false;
    m_useBatches = false;
    for (const QStringList& cells : rows)
        add(cells);
}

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
    m_keys.reserve(q.recordCount() * 2);
    for (int r = 0; r < q.recordCount(); ++r)
        m_keys.insert(Key(q.asString(r, 0), q.asString(r, 1)));
    m_keysLoaded = true;
    return true;
}

bool TImportRun::insert(const QStringList& cells)
{
    if (m_shared) {
        // Blank texts as everywhere; a blank price or discount is empty (the
        // shared store's number columns take numbers only).
        SqlParams params(cells.begin(), cells.begin() + m_fields);
        if (m_kind == ImportKind::Products)
            for (int i : {3, 4, 5})
                if (cells.at(i).trimmed().isEmpty()) params[i] = QVariant();
        return ExecSQLRows(QString::fromLatin1(insertSql(m_kind)), params) > 0;
    }
    sqlite3* db = sqlite3_db_handle(m_insert);
    sqlite3_reset(m_insert);
    for (int i = 0; i < m_fields; ++i) {
        // Blank cells are stored as blank texts, never as NULL.
        const QByteArray t = cells.at(i).toUtf8();
        sqlite3_bind_text(m_insert, i + 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    const int before = sqlite3_total_changes(db);
    const int rc = sqlite3_step(m_insert);
    if (rc != SQLITE_DONE) {
        ReportError(QStringLiteral("ExecSQL"), message(db));
        sqlite3_reset(m_insert);
        return false;
    }
    return sqlite3_total_changes(db) > before;
}

void TImportRun::finalize()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_shared = false;
}
