// 日结单 through the windows: the day's slip per payment method, the cash
// counted typed in, 确认日结, the slip printed through its own delivered
// template (its PDF text read back) and exported; the template opens in the
// designer with the slip's fields and stays out of the receipt template list.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/users/DailyCode.h"
#include "core/receipts/Refunds.h"
#include "core/xls/XlsReader.h"
#include "report/ClosingReport.h"
#include "report/ReportPainter.h"
#include "support/ReceiptFixture.h"
#include "support/PdfText.h"
#include "support/WindowTestEnv.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridModel.h"
#include "windows/designer/DesignerFrm.h"
#include "windows/history/ClosingFrm.h"
#include "windows/history/ListFrm.h"
#include "windows/report/PreviewFrm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {

QStringList row(QTableWidget* t, int r)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

} // namespace

class ClosingWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    QString wechat;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        QVERIFY(QDir().mkpath(env->dataDir() + QStringLiteral("Template/日结")));
        QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/日结/日结单.fr3"),
                            report::ClosingTemplatePath()));
        QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/A5收据.fr3"),
                            env->dataDir() + QStringLiteral("Template/A5收据.fr3")));
        const QString cash = StoreTestReceipt({{"学费", "1", "100.5"}});
        wechat = StoreTestReceipt({{"学费", "1", "200"}}, QStringLiteral("微信"));
        StoreTestReceipt({{"学费", "1", "50"}}, QStringLiteral("现金、微信"));
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(16, 0)));
        RefundRequest r;
        r.originalNo = cash;
        r.asks = {{1, QString(), QStringLiteral("30.25")}};
        r.reason = QStringLiteral("少上一节");
        QCOMPARE(StoreRefund(r), SaveResult::Saved);
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(18, 0)));
    }
    void cleanup()
    {
        report::SetPrintFunction({});
        SetClock(QDateTime());
        env.reset();
    }

    // The slip, the cash counted, 确认日结, the printed slip and the workbook.
    void theDaysSlipIsCountedConfirmedPrintedAndExported()
    {
        auto* closing = WindowRegistry::get<TfrmClosing>(QStringLiteral("frmClosing"));
        QVERIFY(closing);
        closing->show();
        QCoreApplication::processEvents();
        auto* who = closing->findChild<QComboBox*>(QStringLiteral("cbbOperator"));
        QCOMPARE(who->currentText(), QStringLiteral("王主管"));
        QCOMPARE(who->itemText(0), QStringLiteral("全部操作员"));
        auto* slip = closing->findChild<QTableWidget*>(QStringLiteral("tblSlip"));
        QCOMPARE(slip->rowCount(), 4);
        QCOMPARE(row(slip, 0), (QStringList{"现金", "1", "100.50", "1", "-30.25", "70.25", "", ""}));
        QCOMPARE(row(slip, 2),
                 (QStringList{"现金、微信（合付）", "1", "50.00", "0", "0.00", "50.00", "", ""}));
        QCOMPARE(row(slip, 3).mid(0, 6), (QStringList{"合计", "3", "350.50", "1", "-30.25", "320.25"}));

        // Typed: 70 in the drawer, the WeChat terminal's 200, a mistyped figure refused.
        slip->item(0, TfrmClosing::ColCounted)->setText(QStringLiteral("70"));
        slip->item(1, TfrmClosing::ColCounted)->setText(QStringLiteral("200"));
        slip->item(2, TfrmClosing::ColCounted)->setText(QStringLiteral("5o"));
        QVERIFY(closing->findChild<QLabel*>(QStringLiteral("lblMsg"))
                    ->text()
                    .contains(QStringLiteral("不是有效的数字")));
        QCOMPARE(row(slip, 0).at(TfrmClosing::ColDifference), QStringLiteral("-0.25"));
        QCOMPARE(row(slip, 3).mid(6), (QStringList{"270.00", "-0.25"}));

        Messages::setNextAnswer(true); // 确认; the next question (print now?) is declined
        closing->findChild<QPushButton*>(QStringLiteral("btnConfirm"))->click();
        const auto shown = Messages::takeShown();
        QVERIFY(shown.size() == 2 &&
                shown.at(0).text.contains(QStringLiteral("实点 270.00 元，差额 -0.25 元")));
        QCOMPARE(closing->closingNo(), QStringLiteral("RJ20260305-1"));
        QCOMPARE(GetValueList(QStringLiteral("select Counted from tb_DailyClosing")),
                 QStringList{QStringLiteral("270")});

        report::PreparedReport printed;
        report::SetPrintFunction([&](const report::PreparedReport& r, QWidget*) {
            printed = r;
            return true;
        });
        closing->findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
        QCOMPARE(int(printed.pages.size()), 1);
        const QString pdf = env->dir() + QStringLiteral("closing.pdf");
        QString error;
        QVERIFY2(report::WritePdf(printed, pdf, &error), qPrintable(error));
        const QString text = PdfTextWithoutSpaces(pdf);
        for (const QString& expected :
             {QStringLiteral("日结单"), QStringLiteral("日结单号：RJ20260305-1"),
              QStringLiteral("操作员：王主管"), QStringLiteral("日结日期：2026-03-05"),
              QStringLiteral("现金1100.501-30.2570.2570.00-0.25"),
              QStringLiteral("现金、微信（合付）150.0000.0050.00"),
              QStringLiteral("合计3350.501-30.25320.25270.00-0.25"), QStringLiteral("应交合计：¥320.25"),
              QStringLiteral("缺号：0个收据3张")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));

        const QString xls = env->dir() + QStringLiteral("closing.xls");
        Messages::setNextFileName(xls);
        closing->findChild<QPushButton*>(QStringLiteral("btnExport"))->click();
        QList<QStringList> rows;
        QVERIFY2(ReadXlsFirstSheet(xls, &rows, &error), qPrintable(error));
        QVERIFY(rows.size() > 6);
        QCOMPARE(rows.at(0).mid(0, 3), (QStringList{"项目", "收据张数", "收款金额"}));
        QCOMPARE(rows.at(1).mid(0, 2), (QStringList{"王主管 2026-03-05", "RJ20260305-1"}));
        QCOMPARE(rows.at(2), (QStringList{"现金", "1", "100.5", "1", "-30.25", "70.25", "70", "-0.25"}));
        QCOMPARE(rows.at(5), (QStringList{"合计", "3", "350.5", "1", "-30.25", "320.25", "270", "-0.25"}));
        Messages::takeShown();
    }

    // Once the day is closed, voiding one of its receipts from the history list
    // asks for a reason and refuses none; the next slip lists the change.
    void aClosedDaysReceiptChangesFromTheListOnlyWithAReason()
    {
        ClosingSlip s;
        QVERIFY(ComputeClosingSlip(QDate(2026, 3, 5), QString(), &s));
        QString no, message;
        QCOMPARE(ConfirmClosing(s, QString(), &no, &message), SaveResult::Saved);
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(18, 30)));
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        list.findChild<QComboBox*>(QStringLiteral("cbbQuickSelect"))->setCurrentIndex(0);
        const GridModel* m = list.grid()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->fieldValue(m->recordOf(m->index(row, 0)), QStringLiteral("ReceiptNO")).toString() ==
                wechat)
                list.grid()->view()->setCurrentIndex(m->index(row, 0));
        const QString none, why = QStringLiteral("重复收费");
        Messages::setNextAnswer(true);
        Messages::setNextInput(&none);
        list.SetStatus(QStringLiteral("作废"));
        auto shown = Messages::takeShown();
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown.at(1).text.contains(QStringLiteral("已日结")) &&
                shown.at(1).text.contains(QStringLiteral("必填")));
        QVERIFY(shown.at(2).text.contains(QStringLiteral("须填写原因")));
        QCOMPARE(
            GetValueList(QStringLiteral("select Status from tb_ReceiptMain where ReceiptNO = ?"), {wechat}),
            QStringList{QStringLiteral("正常")});
        Messages::setNextAnswer(true);
        Messages::setNextInput(&why);
        list.SetStatus(QStringLiteral("作废"));
        QCOMPARE(
            GetValueList(QStringLiteral("select Status from tb_ReceiptMain where ReceiptNO = ?"), {wechat}),
            QStringList{QStringLiteral("作废")});
        QVERIFY(ComputeClosingSlip(QDate(2026, 3, 5), QString(), &s));
        QCOMPARE(s.changes.size(), 1);
        QCOMPARE(s.changes.at(0).reason, why);
        QCOMPARE(FixedText(s.expected()), QStringLiteral("120.25"));
    }

    // An ordinary user closes their own day only.
    void anOrdinaryUserClosesTheirOwnDay()
    {
        env->signIn(WindowTestEnv::Normal);
        TfrmClosing closing;
        closing.show();
        QCoreApplication::processEvents();
        auto* who = closing.findChild<QComboBox*>(QStringLiteral("cbbOperator"));
        QCOMPARE(who->count(), 1);
        QCOMPARE(who->currentText(), QStringLiteral("王老师"));
        QVERIFY(!who->isEnabled());
        QVERIFY(!closing.findChild<QPushButton*>(QStringLiteral("btnDesign"))->isVisible());
        QCOMPARE(closing.slip().receipts, 0);
    }

    // The slip's template loads in the designer with the slip's data sets and
    // no problems, previews with made-up data, and is no receipt template.
    void theClosingTemplateIsDesignedApartFromTheReceipts()
    {
        TfrmDesigner designer;
        QString error;
        QVERIFY2(designer.openTemplate(report::ClosingTemplatePath(), &error), qPrintable(error));
        const auto fields = report::ClosingDataFields();
        designer.setReportData(fields, &report::LoadSampleClosingData, QStringLiteral("日结单"));
        QVERIFY(fields.value(QStringLiteral("c")).contains(QStringLiteral("Expected")));
        const auto problems = designer.document()->problems(fields);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.value(0).message));
        // Against the receipt's data sets the same template would not stand.
        QVERIFY(!designer.document()->problems(report::ReceiptDataFields()).isEmpty());
        QCOMPARE(BuildTemplateList().names, QStringList{QStringLiteral("A5收据")});
    }
};

QTEST_MAIN(ClosingWindowTest)
#include "closing_qtest.moc"
