// Reading a receipt as a refund sees it, planning a refund against it, and the
// rules other changes keep so that refunds always fit their receipts.

#include "core/receipts/Refunds.h"

#include "core/db/ADOHelper.h"
#include "core/db/InChunks.h"

#include <QHash>
#include <QSet>

namespace {

const QString kVoid = QStringLiteral("作废");

Decimal stored(const QString& text)
{
    Decimal d;
    return ReadNumber(text, &d) ? d : Decimal();
}

// What live refunds gave back of the receipt, per line number.
struct GivenBack
{
    Decimal num, amount;
};

bool loadGivenBack(const QString& receiptNo, QHash<int, GivenBack>* perLine, QStringList* refunds,
                   Decimal* total)
{
    Query q;
    if (!GetQuery(q,
                  QStringLiteral(
                      "select d.OriginalIndex, d.Num, d.Amount, d.RefundNO from tb_RefundDetail d "
                      "inner join tb_ReceiptMain m on m.ReceiptNO = d.RefundNO "
                      "where d.OriginalNO = ? and IfNull(m.IsDeleted,0) <> 1 and IfNull(m.Status,'') <> ? "
                      "order by d.id"),
                  {receiptNo, kVoid}))
        return false;
    for (int r = 0; r < q.recordCount(); ++r) {
        GivenBack& g = (*perLine)[static_cast<int>(q.asInteger(r, 0))];
        g.num = g.num + stored(q.asString(r, 1));
        const Decimal amount = stored(q.asString(r, 2));
        g.amount = g.amount + amount;
        *total = *total + amount;
        if (!refunds->contains(q.asString(r, 3))) *refunds << q.asString(r, 3);
    }
    return true;
}

QString lineName(const RefundableLine& l)
{
    return l.name.isEmpty() ? QStringLiteral("第 %1 行").arg(l.index)
                            : QStringLiteral("第 %1 行（%2）").arg(l.index).arg(l.name);
}

// a * b / c rounded half up at the fen, all three positive; nothing on overflow.
std::optional<Decimal> share(Decimal a, Decimal b, Decimal c)
{
    Decimal::Rep product = 0;
    if (__builtin_mul_overflow(a.units(), b.units(), &product)) return std::nullopt;
    constexpr Decimal::Rep kFen = Decimal::kOne / 100;
    const Decimal::Rep divisor = c.units() * kFen;
    const Decimal::Rep cents = (product + divisor / 2) / divisor;
    return Decimal::fromUnits(cents * kFen);
}

} // namespace

bool LoadRefundable(const QString& receiptNo, RefundableReceipt* out, QString* message)
{
    *out = RefundableReceipt();
    const auto refuse = [message](const QString& why) {
        if (message) *message = why;
        return false;
    };
    Query m;
    if (!GetQuery(
            m,
            QStringLiteral("select ReceiptNO, ReceiptDate, Status, Paytype, Creater, StudentName, Actual, "
                           "IsDeleted from tb_ReceiptMain where ReceiptNO = ?"),
            {receiptNo}))
        return refuse(QStringLiteral("无法读取收据 %1").arg(receiptNo));
    if (m.recordCount() == 0) return refuse(QStringLiteral("找不到收据 %1").arg(receiptNo));
    if (!RefundOriginal(receiptNo).isEmpty())
        return refuse(QStringLiteral("%1 是退费单，退费单不能再退费").arg(receiptNo));
    out->receiptNo = m.asString(0, 0);
    out->receiptDate = m.asString(0, 1);
    out->status = m.asString(0, 2);
    out->paytype = m.asString(0, 3);
    out->creater = m.asString(0, 4);
    out->studentName = m.asString(0, 5);
    out->actual = stored(m.asString(0, 6));
    if (m.asInteger(0, 7) == 1) return refuse(QStringLiteral("收据 %1 在回收站中，不能退费").arg(receiptNo));
    if (out->status == kVoid) return refuse(QStringLiteral("收据 %1 已作废，不能退费").arg(receiptNo));

    QHash<int, GivenBack> given;
    if (!loadGivenBack(receiptNo, &given, &out->refunds, &out->refunded))
        return refuse(QStringLiteral("无法读取收据 %1 的退费记录").arg(receiptNo));
    Query d;
    if (!GetQuery(
            d,
            QStringLiteral(
                "select [index], Code, Name, ProUnit, Num, Price, Discount, DiscountPrice, "
                "ActualSubTotal, Remark from tb_ReceiptDetail where ReceiptNO = ? order by [index], Id"),
            {receiptNo}))
        return refuse(QStringLiteral("无法读取收据 %1 的明细").arg(receiptNo));
    QSet<int> seen;
    for (int r = 0; r < d.recordCount(); ++r) {
        RefundableLine l;
        l.index = static_cast<int>(d.asInteger(r, 0));
        // Refunds name the line they give back by its number.
        if (d.isNull(r, QStringLiteral("index")) || l.index <= 0 || seen.contains(l.index))
            return refuse(QStringLiteral("收据 %1 的明细序号不完整，不能按行退费").arg(receiptNo));
        seen.insert(l.index);
        l.code = d.asString(r, 1);
        l.name = d.asString(r, 2);
        l.unit = d.asString(r, 3);
        l.num = stored(d.asString(r, 4));
        l.price = d.asString(r, 5);
        l.discount = d.asString(r, 6);
        l.discountPrice = d.asString(r, 7);
        l.actual = stored(d.asString(r, 8));
        l.remark = d.asString(r, 9);
        const GivenBack g = given.value(l.index);
        l.refundedNum = g.num;
        l.refundedAmount = g.amount;
        out->lines << l;
    }
    if (out->lines.isEmpty()) return refuse(QStringLiteral("收据 %1 没有收费明细，不能退费").arg(receiptNo));
    const bool anyLeft = std::any_of(out->lines.cbegin(), out->lines.cend(),
                                     [](const RefundableLine& l) { return l.leftAmount() > Decimal(); });
    if (!anyLeft)
        return refuse(out->refunded.isZero()
                          ? QStringLiteral("收据 %1 的实收金额为零，没有可退的金额").arg(receiptNo)
                          : QStringLiteral("收据 %1 已全部退费（已退 %2 元），没有可退的金额")
                                .arg(receiptNo, FixedText(out->refunded)));
    return true;
}

Decimal RefundShare(const RefundableLine& line, Decimal quantity)
{
    const Decimal leftNum = line.leftNum(), leftAmount = line.leftAmount();
    if (!(leftNum > Decimal()) || !(quantity > Decimal()) || !(leftAmount > Decimal())) return Decimal();
    if (quantity == leftNum) return leftAmount;
    return share(leftAmount, quantity, leftNum).value_or(Decimal());
}

QString PlanRefund(const RefundableReceipt& receipt, const QList<RefundAsk>& asks,
                   QList<RefundLinePlan>* plan)
{
    plan->clear();
    for (const RefundAsk& ask : asks) {
        const QString quantityText = ask.quantity.trimmed(), amountText = ask.amount.trimmed();
        if (quantityText.isEmpty() && amountText.isEmpty()) continue;
        const auto line = std::find_if(receipt.lines.cbegin(), receipt.lines.cend(),
                                       [&](const RefundableLine& l) { return l.index == ask.index; });
        if (line == receipt.lines.cend())
            return QStringLiteral("收据 %1 没有第 %2 行").arg(receipt.receiptNo).arg(ask.index);
        const QString name = lineName(*line);
        RefundLinePlan p;
        p.index = line->index;
        if (!quantityText.isEmpty()) {
            if (!ReadNumber(quantityText, &p.num) || p.num.isNegative())
                return QStringLiteral("%1的退费数量不是有效的数字：%2").arg(name, quantityText);
            if (p.num > line->leftNum())
                return QStringLiteral("%1最多还可退数量 %2，不能退 %3")
                    .arg(name, line->leftNum().toShortest(), p.num.toShortest());
        }
        if (!amountText.isEmpty()) {
            if (!ReadNumber(amountText, &p.amount) || p.amount.isNegative())
                return QStringLiteral("%1的退费金额不是有效的数字：%2").arg(name, amountText);
            if (p.amount != p.amount.rounded(2))
                return QStringLiteral("%1的退费金额只能精确到分：%2").arg(name, amountText);
        } else {
            p.amount = RefundShare(*line, p.num);
        }
        if (p.amount > line->leftAmount())
            return QStringLiteral("%1最多还可退 %2 元，不能退 %3 元")
                .arg(name, FixedText(line->leftAmount()), FixedText(p.amount));
        if (!(p.amount > Decimal())) {
            if (p.num.isZero() && !amountText.isEmpty()) continue; // 0 typed: nothing from this line
            return QStringLiteral("%1没有可退的金额").arg(name);
        }
        *plan << p;
    }
    if (plan->isEmpty()) return QStringLiteral("请至少为一行填写退费数量或退费金额");
    return {};
}

QString RefundOriginal(const QString& refundNo)
{
    return GetValueList(QStringLiteral("select OriginalNO from tb_Refund where RefundNO = ?"), {refundNo})
        .value(0);
}

QString RefundEditProblem(const QString& receiptNo)
{
    if (const QString original = RefundOriginal(receiptNo); !original.isEmpty())
        return QStringLiteral("%1 是收据 %2 的退费单，退费单不能修改；退错了请作废这张退费单再重新退费")
            .arg(receiptNo, original);
    const QStringList refunds = GetValueList(
        QStringLiteral(
            "select f.RefundNO from tb_Refund f inner join tb_ReceiptMain m on m.ReceiptNO = f.RefundNO "
            "where f.OriginalNO = ? and IfNull(m.IsDeleted,0) <> 1 and IfNull(m.Status,'') <> ? order by "
            "f.id"),
        {receiptNo, kVoid});
    if (!refunds.isEmpty())
        return QStringLiteral("收据 %1 已有退费单 %2，不能再修改；如需更正，请先作废退费单")
            .arg(receiptNo, refunds.join(QStringLiteral("、")));
    return {};
}

namespace {
// The fit of one receipt's live refunds.
QString fitOf(const QString& originalNo)
{
    QHash<int, GivenBack> given;
    QStringList refunds;
    Decimal total;
    if (!loadGivenBack(originalNo, &given, &refunds, &total))
        return QStringLiteral("无法读取收据 %1 的退费记录").arg(originalNo);
    if (refunds.isEmpty()) return {};
    const QString names = refunds.join(QStringLiteral("、"));
    Query m;
    if (!GetQuery(m, QStringLiteral("select Status, IsDeleted from tb_ReceiptMain where ReceiptNO = ?"),
                  {originalNo}))
        return QStringLiteral("无法读取收据 %1").arg(originalNo);
    if (m.recordCount() == 0) return QStringLiteral("退费单 %1 退的收据 %2 已不存在").arg(names, originalNo);
    if (m.asInteger(0, 1) == 1 || m.asString(0, 0) == kVoid)
        return QStringLiteral("收据 %1 有退费单 %2：请先作废退费单，或让收据保持有效").arg(originalNo, names);
    Query d;
    if (!GetQuery(
            d,
            QStringLiteral("select [index], Num, ActualSubTotal from tb_ReceiptDetail where ReceiptNO = ?"),
            {originalNo}))
        return QStringLiteral("无法读取收据 %1 的明细").arg(originalNo);
    QHash<int, std::pair<Decimal, Decimal>> held;
    for (int r = 0; r < d.recordCount(); ++r)
        held.insert(static_cast<int>(d.asInteger(r, 0)),
                    {stored(d.asString(r, 1)), stored(d.asString(r, 2))});
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const auto line = held.constFind(it.key());
        if (line == held.cend() || it.value().amount > line->second ||
            (it.value().num > Decimal() && it.value().num > line->first))
            return QStringLiteral("收据 %1 的退费单 %2 合计退的已超过收据第 %3 行还可退的部分")
                .arg(originalNo, names)
                .arg(it.key());
    }
    return {};
}
} // namespace

QString RefundFitProblem(const QStringList& numbers)
{
    QStringList originals = ValuesInChunks(
        QStringLiteral("select distinct OriginalNO from tb_Refund where RefundNO in (%1)"), numbers);
    for (const QString& no : ValuesInChunks(
             QStringLiteral("select distinct OriginalNO from tb_Refund where OriginalNO in (%1)"), numbers))
        if (!originals.contains(no)) originals << no;
    for (const QString& original : originals)
        if (const QString problem = fitOf(original); !problem.isEmpty()) return problem;
    return {};
}

QString RefundListColumns()
{
    return QStringLiteral(
        "(select f.OriginalNO from tb_Refund f where f.RefundNO = tb_ReceiptMain.ReceiptNO) as RefundOf, "
        "(select sum(g.Amount) from tb_Refund g inner join tb_ReceiptMain r on r.ReceiptNO = g.RefundNO "
        "where g.OriginalNO = tb_ReceiptMain.ReceiptNO and IfNull(r.IsDeleted,0) <> 1 and "
        "IfNull(r.Status,'') <> "
        "'作废') as Refunded");
}
