#include "report/ReceiptReport.h"

#include "core/base/Progress.h"

#include "core/db/ADOHelper.h"
#include "core/base/Decimal.h"
#include "core/base/IniHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptLines.h"
#include "core/receipts/ReceiptSeal.h"
#include "core/receipts/Refunds.h"
#include "report/TemplateXml.h"

#include <QDateTime>
#include <QFileInfo>

namespace report {

namespace {
// The computed columns of "d": the verification code for the QR symbol and the
// short code printed under it (ReceiptSeal.h).
const QString kVerifyCode = QStringLiteral("VerifyCode");
const QString kVerifyText = QStringLiteral("VerifyText");
// A refund's: 1 (0 for a receipt), and the number of the receipt it gives back to.
const QString kIsRefund = QStringLiteral("IsRefund");
const QString kRefundOf = QStringLiteral("RefundOf");

// The settings row with another title: a refund prints the refund title in
// the place of the receipt's, whatever template prints it.
Query withTitle(const Query& s, const QString& title)
{
    Query out;
    out.open(s.fieldNames());
    const int column = s.fieldIndex(QStringLiteral("Title"));
    const QByteArray text = title.toUtf8();
    for (int r = 0; r < s.recordCount(); ++r) {
        for (int c = 0; c < s.fieldCount(); ++c) {
            if (c == column) out.appendText(text.constData(), int(text.size()));
            else out.appendCell(s, r, c);
        }
        out.endRow();
    }
    return out;
}

// The query with constant columns added after its own, every cell kept as it was.
Query withColumns(const Query& q, const QStringList& names, const QStringList& values)
{
    Query out;
    out.open(q.fieldNames() + names);
    // The added texts are the same on each row, so they are converted once, before the loop.
    QList<QByteArray> added;
    for (const QString& v : values) added << v.toUtf8();
    for (int r = 0; r < q.recordCount(); ++r) {
        for (int c = 0; c < q.fieldCount(); ++c) {
            // Copying by the cell's own type keeps numbers and blobs what they were; passing them
            // all through text would lose that. Each pass appends one cell per column, the query's
            // own first, so the cells stay in step with the names given to open.
            switch (q.type(r, c)) {
            case Query::Null: out.appendNull(); break;
            case Query::Integer: out.appendInteger(q.asInteger(r, c)); break;
            case Query::Float: out.appendFloat(q.asFloat(r, c)); break;
            case Query::Text: {
                const QByteArrayView t = q.textView(r, c);
                out.appendText(t.data(), int(t.size()));
                break;
            }
            case Query::Blob: {
                const QByteArrayView b = q.textView(r, c);
                out.appendBlob(b.data(), int(b.size()));
                break;
            }
            }
        }
        for (const QByteArray& v : added) {
            // An empty added value goes in as null, but it still goes in: leaving the cell out
            // would shift the row against its columns.
            if (v.isEmpty()) out.appendNull();
            else out.appendText(v.constData(), int(v.size()));
        }
        out.endRow();
    }
    return out;
}

// "d": the receipt joined with its lines, its verification codes and, for a
// refund, the receipt it gives back to; "s" from settings, titled for a refund.
void loadReceiptRows(const QString& receiptNo, const Query& settings, DataSources* data)
{
    Query d;
    GetQuery(d, QStringLiteral(" select  m.*, d.*,                \r\n"
                               " m.ReceiptNo as mReceiptNo,       \r\n"
                               " m.Remark    as mRemark,          \r\n"
                               " d.Remark    as dRemark,          \r\n"
                               // The number the next print will carry, for reprint marks.
                               " ifnull(m.PrintCount, 0) + 1 as PrintNo \r\n"
                               " from   tb_ReceiptMain m          \r\n"
                               " left   join tb_ReceiptDetail d   \r\n"
                               " on     m.ReceiptNo = d.ReceiptNo \r\n"
                               " where  m.ReceiptNo = ? \r\n"
                               " order  by d.[index] asc  "),
             {receiptNo});
    // Signed from the same row that prints, so code and printed amount agree.
    SealTexts seal;
    if (d.recordCount() > 0)
        seal = SealStoredReceipt(d.asString(0, QStringLiteral("mReceiptNo")),
                                 d.asString(0, QStringLiteral("ReceiptDate")), d.asString(0, QStringLiteral("Actual")));
    const QString original = d.recordCount() > 0 ? RefundOriginal(receiptNo) : QString();
    data->add(QStringLiteral("d"),
              withColumns(d, {kVerifyCode, kVerifyText, kIsRefund, kRefundOf},
                          {seal.qrText, seal.shortText, original.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"),
                           original}));
    data->add(QStringLiteral("s"), original.isEmpty() ? settings : withTitle(settings, LoadRefundWording().title));
}
} // namespace

void LoadReceiptData(const QString& receiptNo, DataSources* data)
{
    data->clear();
    Query s, t;
    // PrintVerifyCode (section Main of Config.ini, 1 or 0): templates print an
    // optional verification code under the display condition [s."PrintVerifyCode"] = 1.
    GetQuery(s, QStringLiteral(" select *, ? as PrintVerifyCode \r\n from tb_Setting \r\n where id = 1 "),
             {ReadIniInteger(QStringLiteral("Main"), QStringLiteral("PrintVerifyCode"), 0, CONFIG_INI)});
    data->add(QStringLiteral("s"), s);
    GetQuery(t, QStringLiteral(" select * \r\n from tb_Translate \r\n where Id = 2 "));
    data->add(QStringLiteral("t"), t);
    loadReceiptRows(receiptNo, s, data);
}

void LoadSampleReceiptData(DataSources* data)
{
    LoadReceiptData(QString(), data); // "s", "t", and the columns of "d" without rows
    const Query* empty = data->find(QStringLiteral("d"));
    if (!empty) return;
    struct Line
    {
        const char* code;
        const char* name;
        const char* unit;
        const char* num;
        const char* price;
    };
    const Line lines[] = {{"KC001", "钢琴课", "节", "10", "150"}, {"JC001", "教材", "本", "1", "80"}};
    const auto number = [](const char* text) { return Decimal::parse(QString::fromLatin1(text)).value(); };
    const auto amount = [&](const Line& l) { return number(l.num).timesOver(number(l.price), 1).value(); };
    Decimal total, count;
    for (const Line& l : lines) {
        total = total + amount(l);
        count = count + number(l.num);
    }
    const QDateTime moment = QDateTime::currentDateTime();
    const QString now = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const SealTexts seal = SampleSealTexts({QStringLiteral("示例0001"), moment.date(), total.rounded(2)});
    const QMap<QString, QString> header{
        {QStringLiteral("mreceiptno"), QStringLiteral("示例0001")},
        {QStringLiteral("receiptno"), QStringLiteral("示例0001")},
        {QStringLiteral("receiptdate"), now},
        {QStringLiteral("status"), QStringLiteral("正常")},
        {QStringLiteral("paytype"), QStringLiteral("微信")},
        {QStringLiteral("accountant"), QStringLiteral("李会计")},
        {QStringLiteral("cashier"), QStringLiteral("赵出纳")},
        {QStringLiteral("creater"), QStringLiteral("王老师")},
        {QStringLiteral("totalnum"), count.toShortest()},
        {QStringLiteral("totalnumbig"), QuantityInWords(count)},
        {QStringLiteral("total"), total.toShortest()},
        {QStringLiteral("totalbig"), AmountInWords(total)},
        {QStringLiteral("actual"), total.toShortest()},
        {QStringLiteral("actualbig"), AmountInWords(total)},
        {QStringLiteral("mremark"), QStringLiteral("示例收据（没有选中收据时预览用）")},
        {QStringLiteral("school"), QStringLiteral("实验小学")},
        {QStringLiteral("grade"), QStringLiteral("三年级")},
        {QStringLiteral("studentname"), QStringLiteral("张小明")},
        {QStringLiteral("studentphone"), QStringLiteral("13800000000")},
        {QStringLiteral("major"), QStringLiteral("钢琴")},
        {QStringLiteral("teacher"), QStringLiteral("周老师")},
        {QStringLiteral("classtime"), QStringLiteral("周六上午")},
        {QStringLiteral("classroom"), QStringLiteral("201")},
        {QStringLiteral("printcount"), QStringLiteral("0")},
        {QStringLiteral("printno"), QStringLiteral("1")},
        {kIsRefund.toLower(), QStringLiteral("0")},
        {kVerifyCode.toLower(), seal.qrText},
        {kVerifyText.toLower(), seal.shortText},
    };
    Query d;
    d.open(empty->fieldNames());
    int index = 0;
    for (const Line& l : lines) {
        const Decimal sub = amount(l);
        QString digits[13];
        SplitAmount(NineDecimalText(sub), digits);
        QMap<QString, QString> row = header;
        row.insert(QStringLiteral("index"), QString::number(++index));
        row.insert(QStringLiteral("code"), QString::fromUtf8(l.code));
        row.insert(QStringLiteral("name"), QString::fromUtf8(l.name));
        row.insert(QStringLiteral("prounit"), QString::fromUtf8(l.unit));
        row.insert(QStringLiteral("num"), QString::fromLatin1(l.num));
        row.insert(QStringLiteral("price"), QString::fromLatin1(l.price));
        row.insert(QStringLiteral("discount"), QStringLiteral("10"));
        row.insert(QStringLiteral("discountprice"), QString::fromLatin1(l.price));
        row.insert(QStringLiteral("subtotal"), sub.toShortest());
        row.insert(QStringLiteral("actualsubtotal"), sub.toShortest());
        for (int place = 1; place <= 12; ++place) {
            row.insert(QStringLiteral("subtotal%1").arg(place), digits[place]);
            row.insert(QStringLiteral("actualsubtotal%1").arg(place), digits[place]);
        }
        for (const QString& field : d.fieldNames()) {
            const QByteArray v = row.value(field.toLower()).toUtf8();
            if (v.isEmpty()) d.appendNull();
            else d.appendText(v.constData(), int(v.size()));
        }
        d.endRow();
    }
    data->add(QStringLiteral("d"), d);
}

QMap<QString, QStringList> ReceiptDataFields()
{
    DataSources data;
    // An empty number is enough, since only the column names are wanted and a query has them even
    // when no row matches.
    LoadReceiptData(QString(), &data);
    QMap<QString, QStringList> out;
    for (const char* name : {"s", "t", "d"}) {
        QStringList fields;
        // The join can deliver a name twice, such as ReceiptNo from both tables; the first
        // spelling is kept and later ones are dropped regardless of case. A set that is not found
        // still gets an entry, with an empty list.
        if (const Query* q = data.find(QString::fromLatin1(name)))
            for (const QString& f : q->fieldNames())
                if (!fields.contains(f, Qt::CaseInsensitive)) fields << f;
        out.insert(QString::fromLatin1(name), fields);
    }
    return out;
}

bool ApplyPrintOffsets(ReportTemplate* t, int topOffset, int leftOffset)
{
    // The shift changes the template in memory, so a second call on the same object shifts it
    // again: a top margin of 10 with offset 3 becomes 13, then 16. Other pages keep their margins.
    // The bottom margin does not move, so a positive top offset leaves less height for rows.
    Page* page = t->findPage(QStringLiteral("Page1"));
    if (!page) return false;
    page->topMargin += topOffset;
    page->leftMargin += leftOffset;
    return true;
}

namespace {
// The template read afresh and shifted by the offsets, so they never add up.
ReceiptReportResult loadShifted(const QString& templatePath, int topOffset, int leftOffset, ReportTemplate* t,
                                QString* message)
{
    QString detail;
    const QString name = QFileInfo(templatePath).completeBaseName();
    // Both steps fill *message themselves, so callers can pass a result other than Prepared
    // straight on.
    if (!LoadTemplate(templatePath, t, &detail)) {
        *message = QStringLiteral("模板“%1”无法读取：\r\r%2").arg(name, detail);
        return ReceiptReportResult::TemplateUnreadable;
    }
    if (!ApplyPrintOffsets(t, topOffset, leftOffset)) {
        *message = QStringLiteral("模板“%1”中没有名为“Page1”的页面，无法打印").arg(name);
        return ReceiptReportResult::NoPage1;
    }
    return ReceiptReportResult::Prepared;
}
} // namespace

ReceiptReportResult PrepareReceipts(const QString& templatePath, const QStringList& receiptNos, int topOffset,
                                    int leftOffset, PreparedReport* out, QString* message, Progress* progress)
{
    ReportTemplate t;
    if (const auto r = loadShifted(templatePath, topOffset, leftOffset, &t, message); r != ReceiptReportResult::Prepared)
        return r;
    // "s" and "t" are the same for every receipt: read once.
    DataSources data;
    LoadReceiptData(QString(), &data);
    const Query settings = *data.find(QStringLiteral("s"));
    PreparedReport all;
    QString detail;
    for (qsizetype i = 0; i < receiptNos.size(); ++i) {
        if (!GoOn(progress, i, receiptNos.size())) return ReceiptReportResult::Cancelled;
        const QString& no = receiptNos.at(i);
        loadReceiptRows(no, settings, &data);
        const Query* d = data.find(QStringLiteral("d"));
        if (!d || d->recordCount() == 0) continue;
        PreparedReport one;
        if (!Prepare(t, data, &one, &detail, QFileInfo(templatePath).absolutePath())) {
            *message = QStringLiteral("模板“%1”无法生成单据 %2：\r\r%3")
                           .arg(QFileInfo(templatePath).completeBaseName(), no, detail);
            return ReceiptReportResult::PrepareFailed;
        }
        AppendPages(&all, std::move(one));
        if (all.pages.size() > size_t(kMaxPreparedPages)) {
            *message = QStringLiteral("所选收据超过 %1 页，请分批打印").arg(kMaxPreparedPages);
            return ReceiptReportResult::PrepareFailed;
        }
    }
    if (!GoOn(progress, receiptNos.size(), receiptNos.size())) return ReceiptReportResult::Cancelled;
    *out = std::move(all);
    return ReceiptReportResult::Prepared;
}

ReceiptReportResult PrepareReceiptReport(const QString& templatePath, const DataSources& data, int topOffset,
                                         int leftOffset, PreparedReport* out, QString* message)
{
    // Unlike PrepareReceipts, this does not skip a "d" without rows: titles, headers and footers
    // are still laid out, just with no detail rows between them.
    ReportTemplate t;
    if (const auto r = loadShifted(templatePath, topOffset, leftOffset, &t, message); r != ReceiptReportResult::Prepared)
        return r;
    QString detail;
    if (!Prepare(t, data, out, &detail, QFileInfo(templatePath).absolutePath())) {
        *message = QStringLiteral("模板“%1”无法生成单据：\r\r%2").arg(QFileInfo(templatePath).completeBaseName(), detail);
        return ReceiptReportResult::PrepareFailed;
    }
    return ReceiptReportResult::Prepared;
}

} // namespace report
