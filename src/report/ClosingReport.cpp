#include "report/ClosingReport.h"

#include "core/db/DataFolder.h"

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/users/DailyCode.h"
#include "report/TemplateXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace report {

namespace {

const QStringList kSlipFields = {
    QStringLiteral("Title"),    QStringLiteral("ClosingNO"),   QStringLiteral("Day"),
    QStringLiteral("Operator"), QStringLiteral("PrintTime"),   QStringLiteral("PrintedBy"),
    QStringLiteral("Receipts"), QStringLiteral("Voided"),      QStringLiteral("VoidedAmount"),
    QStringLiteral("Refunds"),  QStringLiteral("InBin"),       QStringLiteral("BinAmount"),
    QStringLiteral("Removed"),  QStringLiteral("Received"),    QStringLiteral("Refunded"),
    QStringLiteral("Expected"), QStringLiteral("Counted"),     QStringLiteral("Difference"),
    QStringLiteral("FirstNO"),  QStringLiteral("LastNO"),      QStringLiteral("Gaps"),
    QStringLiteral("GapText"),  QStringLiteral("LastClosing"), QStringLiteral("Changes")};
const QStringList kLineFields = {QStringLiteral("Paytype"),  QStringLiteral("Receipts"),
                                 QStringLiteral("Received"), QStringLiteral("Refunds"),
                                 QStringLiteral("Refunded"), QStringLiteral("Expected"),
                                 QStringLiteral("Counted"),  QStringLiteral("Difference")};
const QStringList kChangeFields = {QStringLiteral("Time"), QStringLiteral("ReceiptNO"),
                                   QStringLiteral("UserName"), QStringLiteral("Action"),
                                   QStringLiteral("Change")};

// Rows of text cells (empty text as NULL).
Query table(const QStringList& fields, const QList<QStringList>& rows)
{
    Query q;
    q.open(fields);
    for (const QStringList& row : rows) {
        for (int c = 0; c < fields.size(); ++c) {
            const QByteArray text = row.value(c).toUtf8();
            if (text.isEmpty())
                q.appendNull();
            else
                q.appendText(text.constData(), int(text.size()));
        }
        q.endRow();
    }
    return q;
}


void addSlip(const ClosingSlip& slip, const QString& closingNo, DataSources* data)
{
    const bool counted = slip.anyCounted();
    const QStringList row{QStringLiteral("日结单"),
                          closingNo.isEmpty() ? QStringLiteral("（未确认）") : closingNo,
                          DateText(slip.day),
                          slip.operatorName.isEmpty() ? QStringLiteral("全部操作员") : slip.operatorName,
                          DateTimeText(Now()),
                          AppState::CurrentUser.Realname,
                          QString::number(slip.receipts),
                          QString::number(slip.voided),
                          FixedText(slip.voidedAmount),
                          QString::number(slip.refunds),
                          QString::number(slip.inBin),
                          FixedText(slip.binAmount),
                          QString::number(slip.removed),
                          FixedText(slip.received),
                          FixedText(slip.refunded),
                          FixedText(slip.expected()),
                          counted ? FixedText(slip.counted()) : QString(),
                          counted ? FixedText(slip.difference()) : QString(),
                          slip.firstNo.isEmpty() ? QStringLiteral("（无）") : slip.firstNo,
                          slip.lastNo.isEmpty() ? QStringLiteral("（无）") : slip.lastNo,
                          QString::number(slip.gaps),
                          slip.gapTexts.join(QStringLiteral("、")),
                          slip.hasLast ? QStringLiteral("%1（%2 于 %3，应交 %4）")
                                             .arg(slip.lastClosingNo, slip.lastClosedBy, slip.lastClosedTime,
                                                  FixedText(slip.lastExpected))
                                       : QStringLiteral("（无）"),
                          QString::number(slip.changes.size())};
    data->add(QStringLiteral("c"), table(kSlipFields, {row}));
    QList<QStringList> lines;
    for (const ClosingPayLine& l : slip.lines) lines << ClosingLineRow(l);
    data->add(QStringLiteral("p"), table(kLineFields, lines));
    QList<QStringList> changes;
    for (const ClosingChange& c : slip.changes)
        changes << QStringList{c.time, c.receiptNo, c.user, c.action, ClosingChangeText(c)};
    data->add(QStringLiteral("x"), table(kChangeFields, changes));
}

void addSettings(DataSources* data)
{
    Query s;
    GetQuery(s, QStringLiteral(" select * \r\n from tb_Setting \r\n where id = 1 "));
    data->add(QStringLiteral("s"), s);
}

} // namespace

QString ClosingTemplatePath()
{
    // The school's own copy; a Data folder laid out before the slip existed gets
    // the delivered one copied in, never replacing anything that is there.
    const QString own = TemplateFolder() + QStringLiteral("日结/日结单.fr3");
    if (QFileInfo::exists(own)) return own;
    const QString shared = SharedDataDir(ProgramDir());
    const QString delivered = shared.isEmpty() ? QString() : shared + QStringLiteral("Template/日结/日结单.fr3");
    if (!delivered.isEmpty() && QFileInfo(delivered).isFile() && QDir().mkpath(QFileInfo(own).absolutePath()))
        QFile::copy(delivered, own);
    return own;
}

void LoadClosingData(const ClosingSlip& slip, const QString& closingNo, DataSources* data)
{
    data->clear();
    addSettings(data);
    addSlip(slip, closingNo, data);
}

void LoadSampleClosingData(DataSources* data)
{
    ClosingSlip slip;
    slip.day = Now().date();
    slip.operatorName = QStringLiteral("王老师");
    const auto d = [](const char* text) { return Decimal::parse(QString::fromLatin1(text)).value(); };
    ClosingPayLine cash{QStringLiteral("现金"), false, 12, 1, d("3260.50"), d("-1200"), true, d("2060.00")};
    ClosingPayLine wechat{QStringLiteral("微信"), false, 8, 0, d("5630"), Decimal(), true, d("5630")};
    ClosingPayLine mixed{QStringLiteral("现金、微信"), true, 1, 0, d("800"), Decimal(), false, Decimal()};
    slip.lines = {cash, wechat, mixed};
    for (const ClosingPayLine& l : slip.lines) {
        slip.receipts += l.receipts;
        slip.refunds += l.refunds;
        slip.received = slip.received + l.received;
        slip.refunded = slip.refunded + l.refunded;
    }
    slip.voided = 1;
    slip.voidedAmount = d("150");
    slip.firstNo = QStringLiteral("示例0001");
    slip.lastNo = QStringLiteral("示例0022");
    slip.gaps = 1;
    slip.gapTexts = {QStringLiteral("示例0009")};
    slip.hasLast = true;
    slip.lastClosingNo = QStringLiteral("RJ示例-1");
    slip.lastClosedBy = QStringLiteral("王老师");
    slip.lastClosedTime = DateTimeText(Now().addSecs(-3600));
    slip.lastExpected = d("8490.50");
    slip.changes = {{DateTimeText(Now().addSecs(-600)), QStringLiteral("示例0012"), QStringLiteral("王主管"),
                     QStringLiteral("作废"), QStringLiteral("正常"), QStringLiteral("作废"),
                     QStringLiteral("150.00"), QStringLiteral("150.00"), QStringLiteral("重复收费")}};
    data->clear();
    addSettings(data);
    addSlip(slip, QStringLiteral("RJ示例-2"), data);
}

QMap<QString, QStringList> ClosingDataFields()
{
    DataSources data;
    LoadSampleClosingData(&data);
    QMap<QString, QStringList> out;
    for (const char* name : {"s", "c", "p", "x"})
        if (const Query* q = data.find(QString::fromLatin1(name)))
            out.insert(QString::fromLatin1(name), q->fieldNames());
    return out;
}

ReceiptReportResult PrepareClosingReport(const QString& templatePath, const DataSources& data,
                                         PreparedReport* out, QString* message)
{
    ReportTemplate t;
    QString detail;
    if (!LoadTemplate(templatePath, &t, &detail)) {
        *message = QStringLiteral("日结单模板“%1”无法读取：\r\r%2").arg(templatePath, detail);
        return ReceiptReportResult::TemplateUnreadable;
    }
    if (!Prepare(t, data, out, &detail, QFileInfo(templatePath).absolutePath())) {
        *message = QStringLiteral("日结单模板无法生成日结单：\r\r%1").arg(detail);
        return ReceiptReportResult::PrepareFailed;
    }
    return ReceiptReportResult::Prepared;
}

} // namespace report
