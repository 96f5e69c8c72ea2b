#include "core/receipts/ReceiptStore.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/ClosedDays.h"
#include "core/db/PgPipeline.h"
#include "core/history/ReceiptLog.h"
#include "core/history/ReceiptsChanged.h"
#include "core/masterdata/BaseHelper.h"
#include "core/base/Decimal.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/receipts/Refunds.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

const QString kMethod = QStringLiteral("SaveReceipt");
const QString kNoNumberRule =
    QStringLiteral("无法生成单据编号：编号规则（tb_ReceiptNO）缺失，请在【单据编号】中保存编号规则");

SqlStatement receiptMainInsert(const TReceiptMain& m, const TStudent& s)
{
    return {QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, "
                           "Cashier, Creater, TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, School, "
                           "Grade, StudentName, StudentPhone, IDCard, Address, Major, Teacher, Classtime, Classroom, "
                           "PrintCount, StatusEditCount, DataEditCount)\r\n"
                           "values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"),
            {m.Status, m.ReceiptNo, m.ReceiptDate, m.Paytype, m.Accountant, m.Cashier, m.Creater, m.TotalNum,
             m.TotalNumBig, m.Total, m.TotalBig, m.Actual, m.ActualBig, m.Remark, s.School, s.Grade, s.StudentName,
             s.StudentPhone, s.IDCard, s.Address, s.Major, s.Teacher, s.Classtime, s.Classroom}};
}

bool insertReceiptMain(const TReceiptMain& m, const TStudent& s)
{
    const SqlStatement insert = receiptMainInsert(m, s);
    return InsertSQL(insert.sql, insert.params);
}

// The changed rows (0 when the receipt is gone or was edited since it was
// opened), -1 after a reported error.
int updateReceiptMain(const TReceiptMain& m, const TStudent& s, const QString& expectedEditCount)
{
    SqlParams params{m.ReceiptDate, s.School, s.Grade, s.StudentName, s.StudentPhone, s.IDCard, s.Address, s.Major,
                     s.Teacher, s.Classtime, s.Classroom, m.Paytype, m.Accountant, m.Cashier, m.TotalNum,
                     m.TotalNumBig, m.Total, m.TotalBig, m.Actual, m.ActualBig, m.Remark, m.LastDataEditor,
                     m.LastDataEditTime, m.ReceiptNo};
    QString check;
    if (!expectedEditCount.isEmpty()) {
        check = QStringLiteral(" and ifnull(DataEditCount, 0) = ?");
        params << expectedEditCount.toLongLong();
    }
    return ExecSQLRows(
        QStringLiteral("update tb_ReceiptMain set ReceiptDate = ?, School = ?, Grade = ?, StudentName = ?, "
                       "StudentPhone = ?, IDCard = ?, Address = ?, Major = ?, Teacher = ?, Classtime = ?, "
                       "Classroom = ?, Paytype = ?, Accountant = ?, Cashier = ?, TotalNum = ?, TotalNumBig = ?, "
                       "Total = ?, TotalBig = ?, Actual = ?, ActualBig = ?, Remark = ?, "
                       "DataEditCount = ifnull(DataEditCount, 0) + 1, LastDataEditor = ?, LastDataEditTime = ?\r\n"
                       "where ReceiptNo = ?") +
            check,
        params);
}

// Why an edit found no row to change: someone else stored an edit since it
// was opened (refused, naming who), or the receipt is gone (failed).
SaveResult editRefusal(const QString& receiptNo, QString* message)
{
    Query q;
    if (!GetQuery(q, QStringLiteral("select LastDataEditor, LastDataEditTime from tb_ReceiptMain where ReceiptNo = ?"),
                  {receiptNo}) ||
        q.recordCount() == 0) {
        if (message) *message = QStringLiteral("找不到要修改的单据：%1").arg(receiptNo);
        return SaveResult::Failed;
    }
    if (message)
        *message = QStringLiteral("单据 %1 在您打开之后已被 %2 于 %3 修改，您的修改没有保存。请重新打开这张单据再修改。")
                       .arg(receiptNo, q.asString(0, 0), q.asString(0, 1));
    return SaveResult::Refused;
}

// The counted lines' inserts, each with the fee item it names.
std::vector<std::pair<SqlStatement, TProduct>> detailInserts(const QString& receiptNo, const LineGrid& lines)
{
    static const QString statement = [] {
        QString cols = QStringLiteral("[index], ReceiptNO, Code, Name, ProUnit, Num, Price, Discount, DiscountPrice, SubTotal");
        for (int i = 12; i >= 1; --i) cols += QStringLiteral(", SubTotal%1").arg(i);
        cols += QStringLiteral(", ActualSubTotal");
        for (int i = 12; i >= 1; --i) cols += QStringLiteral(", ActualSubTotal%1").arg(i);
        cols += QStringLiteral(", Remark");
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1, n = cols.count(u',') + 1; i < n; ++i) marks += QStringLiteral(", ?");
        return QStringLiteral("insert into tb_ReceiptDetail (%1) values (%2);\r\n").arg(cols, marks);
    }();
    std::vector<std::pair<SqlStatement, TProduct>> out;
    int index = 0;
    for (const ReceiptLine& line : lines) {
        if (!IsCountedLine(line)) continue;
        TReceiptDetail d;
        TProduct p;
        FillStoredLine(line, ++index, &d, &p);
        SqlParams params;
        params << d.index << receiptNo << p.Code << p.Name << p.ProUnit << d.Num << d.Price << p.Discount
               << d.DiscountPrice << d.SubTotal;
        for (int i = 12; i >= 1; --i) params << d.SubTotalDigits[i];
        params << d.ActualSubTotal;
        for (int i = 12; i >= 1; --i) params << d.ActualSubTotalDigits[i];
        params << d.Remark;
        out.push_back({{statement, params}, p});
    }
    return out;
}

// The counted lines as one batch, registering unknown fee items on the way.
bool insertReceiptDetails(const QString& receiptNo, const LineGrid& lines)
{
    QString batch;
    SqlParams params;
    for (const auto& [insert, product] : detailInserts(receiptNo, lines)) {
        batch += insert.sql;
        params += insert.params;
        if (!ExistsProduct(product) && !InsertProduct(product)) return false;
    }
    return batch.isEmpty() || ExecSQL(batch, params);
}

// Where a failed save stopped: before its COMMIT was sent (nothing of it can
// be stored), or at the COMMIT (the server may have committed all the same).
enum class Stop { Before, AtCommit };

// What a save whose connection was lost tells, once the receipt was looked up
// on a fresh connection: stored, not stored, or not known (no connection).
enum class Found { Yes, No, Unknown };

Found lookUp(const QString& sql, const SqlParams& params)
{
    Query q;
    if (!GetQuery(q, sql, params) || ConnectionLost()) return Found::Unknown;
    return q.recordCount() > 0 ? Found::Yes : Found::No;
}

// The new receipt is on the server as this desk sent it. Its number alone does
// not say so: when the COMMIT did not go through, the row lock was released and
// another desk may have drawn the same number since.
Found newReceiptStored(const CollectedReceipt& r)
{
    const TReceiptMain& m = r.main;
    return lookUp(QStringLiteral("select 1 from tb_ReceiptMain where ReceiptNO = ? and ReceiptDate = ? and "
                                 "ifnull(Creater, '') = ifnull(?, '') and ifnull(StudentName, '') = ifnull(?, '') and Total = ? and "
                                 "Actual = ?"),
                  {m.ReceiptNo, m.ReceiptDate, m.Creater, r.student.StudentName, m.Total, m.Actual});
}

// The edit is on the server: the receipt carries this desk's edit stamp, and
// the counter went up by one from what it was when opened.
Found editStored(const CollectedReceipt& r)
{
    const TReceiptMain& m = r.main;
    QString sql = QStringLiteral("select 1 from tb_ReceiptMain where ReceiptNO = ? and LastDataEditor = ? and "
                                 "LastDataEditTime = ?");
    SqlParams params{m.ReceiptNo, m.LastDataEditor, m.LastDataEditTime};
    if (!r.expectedEditCount.isEmpty()) {
        sql += QStringLiteral(" and DataEditCount = ?");
        params << r.expectedEditCount.toLongLong() + 1;
    }
    return lookUp(sql, params);
}

// A failed save: when the connection to the server was lost on the way, one
// message that says whether the receipt is stored replaces the engine's words
// (kept in *detail); the save counts as saved when it is. Otherwise the held
// reports go on as they are.
SaveResult afterFailure(HeldReports& held, Stop stop, bool edit, const QString& receiptNo,
                        const std::function<Found()>& stored, QString* message, QString* detail)
{
    if (!ConnectionLost()) return SaveResult::Failed;
    QStringList engine = held.take();
    const Found found = stop == Stop::AtCommit ? stored() : Found::No;
    engine << held.take(); // what the look-up met, if it failed too
    if (detail) *detail = engine.join(QStringLiteral("\n"));
    QString text;
    if (found == Found::Yes)
        text = edit ? QStringLiteral("与数据库的连接中断，但修改已保存：单据号 %1").arg(receiptNo)
                    : QStringLiteral("与数据库的连接中断，但单据已保存：单据号 %1").arg(receiptNo);
    else if (found == Found::No)
        text = edit ? QStringLiteral("连接数据库失败，这次修改没有保存，请稍后重试。")
                    : QStringLiteral("连接数据库失败，这张单据没有保存，请稍后重新保存。");
    else
        text = (edit ? QStringLiteral("与数据库的连接中断，无法确认单据 %1 的修改是否已保存。")
                     : QStringLiteral("与数据库的连接中断，无法确认单据 %1 是否已保存。"))
                   .arg(receiptNo) +
               QStringLiteral("请在连接恢复后到【历史记录】中查看，再决定是否重新保存。");
    if (message) *message = text;
    return found == Found::Yes ? SaveResult::Saved : SaveResult::Failed;
}

bool refuse(const CollectedReceipt& r, QString* message)
{
    const QString problem = CheckLinesForStorage(r.lines);
    if (problem.isEmpty()) return false;
    if (message) *message = problem;
    return true;
}

} // namespace

void CompleteReceipt(CollectedReceipt& r)
{
    const StoredTotals t = ComputeStoredTotals(r.lines, r.totalText, r.actualText);
    TReceiptMain& m = r.main;
    m.Total = t.Total;
    m.TotalBig = t.TotalBig;
    m.Actual = t.Actual;
    m.ActualBig = t.ActualBig;
    m.TotalNum = t.TotalNum;
    m.TotalNumBig = t.TotalNumBig;
    m.Creater = AppState::CurrentUser.Realname;
    m.PrintCount = m.StatusEditCount = m.DataEditCount = QStringLiteral("0");
    m.LastDataEditor = AppState::CurrentUser.Realname;
    m.LastDataEditTime = DateTimeText(Now());
}

namespace {

// On the shared store a new receipt goes in one round trip: the numbering
// row's lock, the header, the trail, the lines, the fee items and the student
// registered where new, sent together and committed after the last
// (core/db/PgPipeline). The number shown stays unless another desk took it
// since; the unique index then refuses the header, nothing is stored, and the
// usual way draws a fresh number. Nothing when this way does not apply: no
// number shown, a transaction open, no such index.
std::optional<SaveResult> storeNewTogether(CollectedReceipt& r, Stop* stop)
{
    if (!UsingPostgres() || r.main.ReceiptNo.trimmed().isEmpty()) return std::nullopt;
    PGconn* db = PgConnection();
    // A unique index on the number (the schema's, left out on a server whose old
    // rows repeat a number) is what refuses a number another desk took.
    if (!db || PgInTransaction(db) || !PgColumnIsUnique(db, QStringLiteral("tb_receiptmain"), QStringLiteral("receiptno")))
        return std::nullopt;
    std::vector<SqlStatement> work{{QStringLiteral("update tb_ReceiptNO set CurrNum = CurrNum"), {}},
                                   receiptMainInsert(r.main, r.student),
                                   NewReceiptLogStatement(r.main.ReceiptNo, r.main.Status, r.main.Actual)};
    constexpr int kHeader = 1;
    for (const auto& [insert, product] : detailInserts(r.main.ReceiptNo, r.lines)) {
        work.push_back(InsertProductIfNew(product));
        work.push_back(insert);
    }
    work.push_back(InsertStudentIfNew(r.student));
    const PgTogetherResult done = PgRunTogether(db, work);
    switch (done.end) {
    case PgTogetherResult::Committed: return SaveResult::Saved;
    case PgTogetherResult::Refused:
        if (done.refused == kHeader && done.sqlState == "23505") return std::nullopt; // the number was taken
        ReportError(kMethod, done.error);
        return SaveResult::Failed;
    case PgTogetherResult::Lost: break;
    }
    ReportError(kMethod, done.error);
    *stop = Stop::AtCommit;
    return SaveResult::Failed;
}

SaveResult storeNew(CollectedReceipt& r, QString* message, Stop* stop)
{
    if (const std::optional<SaveResult> together = storeNewTogether(r, stop)) return *together;
    Transaction t(kMethod);
    if (!t.isActive()) return SaveResult::Failed;
    // The numbering row stays locked until the receipt is stored, so that two
    // desks saving at once never store the same number.
    if (ExecSQLRows(QStringLiteral("update tb_ReceiptNO set CurrNum = CurrNum")) < 0) return SaveResult::Failed;
    // No number was shown when the rule could not be read; another save may have
    // taken the shown one since. Either way a fresh draw decides.
    if (r.main.ReceiptNo.trimmed().isEmpty() || ExistsReceiptNo(r.main.ReceiptNo)) {
        const QString fresh = NewReceiptNo();
        if (fresh.isEmpty()) {
            if (message) *message = kNoNumberRule;
            return SaveResult::Refused;
        }
        r.main.ReceiptNo = fresh;
    }
    if (!insertReceiptMain(r.main, r.student)) return SaveResult::Failed;
    if (!LogNewReceipt(r.main.ReceiptNo, r.main.Status, r.main.Actual)) return SaveResult::Failed;
    if (!insertReceiptDetails(r.main.ReceiptNo, r.lines)) return SaveResult::Failed;
    if (!ExistsStudent(r.student) && !InsertStudent(r.student)) return SaveResult::Failed;
    *stop = Stop::AtCommit;
    return t.commit() ? SaveResult::Saved : SaveResult::Failed;
}

SaveResult storeEdited(CollectedReceipt& r, QString* message, Stop* stop)
{
    Transaction t(kMethod);
    if (!t.isActive()) return SaveResult::Failed;
    QString problem = RefundEditProblem(r.main.ReceiptNo);
    if (problem.isEmpty()) problem = ClosedDayRefusal({r.main.ReceiptNo}, r.reason);
    if (!problem.isEmpty()) {
        if (message) *message = problem;
        return SaveResult::Refused;
    }
    // The trail takes the amount as it stood; a refused edit rolls its row back.
    if (!LogReceipts({r.main.ReceiptNo}, LogEdit(), r.reason.trimmed(), QString(), r.main.Actual))
        return SaveResult::Failed;
    // The header first: its edit counter decides whether the edit may be stored.
    const int changed = updateReceiptMain(r.main, r.student, r.expectedEditCount);
    if (changed < 0) return SaveResult::Failed;
    if (changed == 0) return editRefusal(r.main.ReceiptNo, message);
    // The rollback brings the old lines back if anything below fails.
    if (ExecSQLRows(QStringLiteral("delete from tb_ReceiptDetail where ReceiptNo = ?"), {r.main.ReceiptNo}) < 0)
        return SaveResult::Failed;
    if (!insertReceiptDetails(r.main.ReceiptNo, r.lines)) return SaveResult::Failed;
    *stop = Stop::AtCommit;
    return t.commit() ? SaveResult::Saved : SaveResult::Failed;
}

} // namespace

namespace {

SaveResult storeNewReceipt(CollectedReceipt& r, QString* message, QString* detail)
{
    if (refuse(r, message)) return SaveResult::Refused;
    CompleteReceipt(r);
    HeldReports held;
    Stop stop = Stop::Before;
    const SaveResult result = storeNew(r, message, &stop);
    if (result != SaveResult::Failed) return result;
    return afterFailure(held, stop, false, r.main.ReceiptNo, [&r] { return newReceiptStored(r); }, message, detail);
}

SaveResult storeEditedReceipt(CollectedReceipt& r, QString* message, QString* detail)
{
    if (refuse(r, message)) return SaveResult::Refused;
    CompleteReceipt(r);
    HeldReports held;
    Stop stop = Stop::Before;
    const SaveResult result = storeEdited(r, message, &stop);
    if (result != SaveResult::Failed) return result;
    return afterFailure(held, stop, true, r.main.ReceiptNo, [&r] { return editStored(r); }, message, detail);
}

// A stored receipt is told to the lists once its reports were passed on.
SaveResult told(SaveResult result)
{
    if (result == SaveResult::Saved) ReceiptsChanged::notify();
    return result;
}

} // namespace

SaveResult StoreNewReceipt(CollectedReceipt& r, QString* message, QString* detail)
{
    return told(storeNewReceipt(r, message, detail));
}

SaveResult StoreEditedReceipt(CollectedReceipt& r, QString* message, QString* detail)
{
    return told(storeEditedReceipt(r, message, detail));
}

bool LoadReceiptMain(const QString& receiptNo, TReceiptMain* m, TStudent* s)
{
    if (receiptNo.isEmpty()) return false;
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_ReceiptMain where ReceiptNo = ?"), {receiptNo}) ||
        q.recordCount() == 0)
        return false;
    const auto f = [&q](const char* name) { return q.asString(0, QString::fromLatin1(name)); };
    m->id = f("id");
    m->ReceiptNo = f("ReceiptNO");
    m->Status = f("Status");
    m->ReceiptDate = f("ReceiptDate");
    m->Total = f("Total");
    m->Actual = f("Actual");
    m->Paytype = f("Paytype");
    m->Accountant = f("Accountant");
    m->Cashier = f("Cashier");
    m->Remark = f("Remark");
    m->Creater = f("Creater");
    m->TotalNum = f("TotalNum");
    m->TotalNumBig = f("TotalNumBig");
    m->TotalBig = f("TotalBig");
    m->ActualBig = f("ActualBig");
    m->PrintCount = f("PrintCount");
    m->StatusEditCount = f("StatusEditCount");
    m->DataEditCount = f("DataEditCount");
    m->LastDataEditor = f("LastDataEditor");
    m->LastDataEditTime = f("LastDataEditTime");
    s->StudentName = f("StudentName");
    s->StudentPhone = f("StudentPhone");
    s->IDCard = f("IDCard");
    s->Address = f("Address");
    s->School = f("School");
    s->Grade = f("Grade");
    s->Major = f("Major");
    s->Teacher = f("Teacher");
    s->Classtime = f("Classtime");
    s->Classroom = f("Classroom");
    return true;
}

LineGrid LoadReceiptDetail(const QString& receiptNo)
{
    LineGrid lines;
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_ReceiptDetail where ReceiptNO = ? order by Id"), {receiptNo}))
        return lines;
    const auto fixed = [&q](int row, const char* name) {
        // Stored as REAL: the 15-digit text gives back the decimal that was stored.
        Decimal value; // nothing stored reads as zero, as before
        ReadNumber(q.asString(row, QString::fromLatin1(name)), &value);
        return FixedText(value);
    };
    // Prices keep every decimal they were stored with: the grid shows them rounded,
    // and a line worked out again from them gives the amount it was stored with.
    const auto price = [&q](int row, const char* name) {
        Decimal value;
        ReadNumber(q.asString(row, QString::fromLatin1(name)), &value);
        return value == value.rounded(2) ? FixedText(value) : value.toShortest();
    };
    for (int r = 0; r < q.recordCount(); ++r) {
        ReceiptLine l;
        l[ColLineNo] = QString::number(r + 1);
        l[ColCode] = q.asString(r, QStringLiteral("Code"));
        l[ColName] = q.asString(r, QStringLiteral("Name"));
        l[ColUnit] = q.asString(r, QStringLiteral("ProUnit"));
        l[ColNum] = q.asString(r, QStringLiteral("Num"));
        l[ColPrice] = price(r, "Price");
        l[ColDiscount] = q.asString(r, QStringLiteral("Discount"));
        l[ColDiscountPrice] = price(r, "DiscountPrice");
        l[ColSubTotal] = fixed(r, "SubTotal");
        l[ColActualSubTotal] = fixed(r, "ActualSubTotal");
        l[ColRemark] = q.asString(r, QStringLiteral("Remark"));
        lines << l;
    }
    return lines;
}
