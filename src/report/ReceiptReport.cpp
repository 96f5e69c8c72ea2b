#include "report/ReceiptReport.h"

#include "core/db/ADOHelper.h"
#include "report/TemplateXml.h"

#include <QFileInfo>

namespace report {

void LoadReceiptData(const QString& receiptNo, DataSources* data)
{
    data->clear();
    Query s, t, d;
    GetQuery(s, QStringLiteral(" select * \r\n from tb_Setting \r\n where id = 1 "));
    data->add(QStringLiteral("s"), s);
    GetQuery(t, QStringLiteral(" select * \r\n from tb_Translate \r\n where Id = 2 "));
    data->add(QStringLiteral("t"), t);
    GetQuery(d, QStringLiteral(" select  m.*, d.*,                \r\n"
                               " m.ReceiptNo as mReceiptNo,       \r\n"
                               " m.Remark    as mRemark,          \r\n"
                               " d.Remark    as dRemark           \r\n"
                               " from   tb_ReceiptMain m          \r\n"
                               " left   join tb_ReceiptDetail d   \r\n"
                               " on     m.ReceiptNo = d.ReceiptNo \r\n"
                               " where  m.ReceiptNo = ? \r\n"
                               " order  by d.[index] asc  "),
             {receiptNo});
    data->add(QStringLiteral("d"), d);
}

ReceiptReportResult PrepareReceiptReport(const QString& templatePath, const DataSources& data, int topOffset,
                                         int leftOffset, PreparedReport* out, QString* message)
{
    ReportTemplate t;
    QString detail;
    if (!LoadTemplate(templatePath, &t, &detail)) {
        *message = QStringLiteral("模板“%1”无法读取：\r\r%2").arg(QFileInfo(templatePath).completeBaseName(), detail);
        return ReceiptReportResult::TemplateUnreadable;
    }
    Page* page = t.findPage(QStringLiteral("Page1"));
    if (!page) {
        *message = QStringLiteral("模板“%1”中没有名为“Page1”的页面，无法打印").arg(QFileInfo(templatePath).completeBaseName());
        return ReceiptReportResult::NoPage1;
    }
    page->topMargin += topOffset;
    page->leftMargin += leftOffset;
    if (!Prepare(t, data, out, &detail, QFileInfo(templatePath).absolutePath())) {
        *message = QStringLiteral("模板“%1”无法生成单据：\r\r%2").arg(QFileInfo(templatePath).completeBaseName(), detail);
        return ReceiptReportResult::PrepareFailed;
    }
    return ReceiptReportResult::Prepared;
}

} // namespace report
