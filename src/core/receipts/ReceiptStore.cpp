#include "core/receipts/ReceiptStore.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/masterdata/BaseHelper.h"
#include "core/receipts/MyHelper.h"

namespace {

const QString kMethod = QStringLiteral("SaveReceipt");
const QString kNoNumberRule =
    QStringLiteral("无法生成单据编号：编号规则（tb_ReceiptNO）缺失，请在【单据编号】中保存编号规则");

bool insertReceiptMain(const TReceiptMain& m, const TStudent& s)
{
    return InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (Selected, Status, ReceiptNO, ReceiptDate, Paytype, Accountant, "
                       "Cashier, Creater, TotalNum, TotalNumBig, Total, TotalBig, Actual, ActualBig, Remark, School, "
                       "Grade, StudentName, StudentPhone, IDCard, Address, Major, Teacher, Classtime, Classroom, "
                       "PrintCount, StatusEditCount, DataEditCount)\r\n"
                       "values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"),
        {m.Status, m.ReceiptNo, m.ReceiptDate, m.Paytype, m.Accountant, m.Cashier, m.Creater, m.TotalNum,
         m.TotalNumBig, m.Total, m.TotalBig, m.Actual, m.ActualBig, m.Remark, s.School, s.Grade, s.StudentName,
         s.StudentPhone, s.IDCard, s.Address, s.Major, s.Teacher, s.Classtime, s.Classroom});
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

// The counted lines as one batch, registering unknown fee items on the way.
bool insertReceiptDetails(const QString& receiptNo, const LineGrid& lines)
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

    QString batch;
    SqlParams params;
    int index = 0;
    for (const ReceiptLine& line : lines) {
        if (!IsCountedLine(line)) continue;
        TReceiptDetail d;
        TProduct p;
        FillStoredLine(line, ++index, &d, &p);
        batch += statement;
        params << d.index << receiptNo << p.Code << p.Name << p.ProUnit << d.Num << d.Price << p.Discount
               << d.DiscountPrice << d.SubTotal;
        for (int i = 12; i >= 1; --i) params << d.SubTotalDigits[i];
        params << d.ActualSubTotal;
        for (int i = 12; i >= 1; --i) params << d.ActualSubTotalDigits[i];
        params << d.Remark;
        if (!ExistsProduct(p) && !InsertProduct(p)) return false;
    }
    return batch.isEmpty() || ExecSQL(batch, params);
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

SaveResult StoreNewReceipt(CollectedReceipt& r, QString* message)
{
    if (refuse(r, message)) return SaveResult::Refused;
    CompleteReceipt(r);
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
    if (!insertReceiptDetails(r.main.ReceiptNo, r.lines)) return SaveResult::Failed;
    if (!ExistsStudent(r.student) && !InsertStudent(r.student)) return SaveResult::Failed;
    return t.commit() ? SaveResult::Saved : SaveResult::Failed;
}

SaveResult StoreEditedReceipt(CollectedReceipt& r, QString* message)
{
    if (refuse(r, message)) return SaveResult::Refused;
    CompleteReceipt(r);
    Transaction t(kMethod);
    if (!t.isActive()) return SaveResult::Failed;
    // The header first: its edit counter decides whether the edit may be stored.
    const int changed = updateReceiptMain(r.main, r.student, r.expectedEditCount);
    if (changed < 0) return SaveResult::Failed;
    if (changed == 0) return editRefusal(r.main.ReceiptNo, message);
    // The rollback brings the old lines back if anything below fails.
    if (ExecSQLRows(QStringLiteral("delete from tb_ReceiptDetail where ReceiptNo = ?"), {r.main.ReceiptNo}) < 0)
        return SaveResult::Failed;
    if (!insertReceiptDetails(r.main.ReceiptNo, r.lines)) return SaveResult::Failed;
    return t.commit() ? SaveResult::Saved : SaveResult::Failed;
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
