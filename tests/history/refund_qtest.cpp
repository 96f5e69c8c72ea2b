// 退费 through the windows: from the history list's button on the highlighted
// receipt, lessons typed in the refund window, stored and printed through the
// delivered template (its PDF text read back), then shown in the list.

#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/users/DailyCode.h"
#include "report/ReportPainter.h"
#include "support/ReceiptFixture.h"
#include "support/PdfText.h"
#include "support/WindowParts.h"
#include "support/WindowTestEnv.h"
#include "widgets/Messages.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridModel.h"
#include "windows/history/ListFrm.h"
#include "windows/history/ReceiptGrid.h"
#include "windows/history/RefundFrm.h"
#include "windows/report/PreviewFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>

namespace {

void type(QTableWidget* t, int row, int column, const QString& text)
{
    t->item(row, column)->setText(text);
}

} // namespace

class RefundWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    QString receipt;

    int rowOf(TfrmList& list, const QString& no)
    {
        const GridModel* m = list.grid()->model();
        for (int row = 0; row < m->rowCount(); ++row) {
            const int record = m->recordOf(m->index(row, 0));
            if (m->fieldValue(record, QStringLiteral("ReceiptNO")).toString() == no) return row;
        }
        return -1;
    }
    void highlight(TfrmList& list, const QString& no)
    {
        const QModelIndex i = list.grid()->model()->index(rowOf(list, no), 0);
        list.grid()->view()->setCurrentIndex(i);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Admin);
        SetClock(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
        AppState::Setting.MoneySymbols = QStringLiteral("¥");
        QVERIFY(QFile::copy(QStringLiteral(TF_DATA_SOURCE_DIR "/Template/A5收据.fr3"),
                            env->dataDir() + QStringLiteral("Template/A5收据.fr3")));
        receipt = StoreTestReceipt({{"钢琴课", "20", "150"}, {"教材", "1", "80"}}, QStringLiteral("微信"),
                                   QStringLiteral("张小明"));
        QVERIFY(!receipt.isEmpty());
    }
    void cleanup()
    {
        report::SetPrintFunction({});
        SetClock(QDateTime());
        env.reset();
    }

    // 8 of 20 lessons: the window works the amount out, the refund is stored,
    // printed as 退费单 with the original's number and 退 in the capital numerals,
    // and the list shows it in its colour beside what the receipt gave back.
    void aRefundFromTheHistoryListIsStoredAndPrinted()
    {
        SetClock(QDateTime(QDate(2026, 3, 6), QTime(15, 0)));
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        list.findChild<QComboBox*>(QStringLiteral("cbbQuickSelect"))->setCurrentIndex(0);
        highlight(list, receipt);

        report::PreparedReport printed;
        report::SetPrintFunction([&](const report::PreparedReport& r, QWidget*) {
            printed = r;
            return true;
        });
        QString seenAmount, seenTotal;
        bool saveOpenWithoutReason = true;
        whenShown<TfrmRefund>(this, [&](TfrmRefund* dlg) {
            auto* lines = dlg->findChild<QTableWidget*>(QStringLiteral("tblLines"));
            QCOMPARE(lines->rowCount(), 2);
            QCOMPARE(lines->item(0, TfrmRefund::ColLeftNum)->text(), QStringLiteral("20"));
            type(lines, 0, TfrmRefund::ColAskNum, QStringLiteral("8"));
            seenAmount = lines->item(0, TfrmRefund::ColAskAmount)->text();
            seenTotal = dlg->findChild<QLabel*>(QStringLiteral("lblTotal"))->text();
            // Without a reason nothing is stored.
            dlg->findChild<QPushButton*>(QStringLiteral("btnSavePrint"))->click();
            saveOpenWithoutReason = dlg->isVisible();
            dlg->findChild<QLineEdit*>(QStringLiteral("edtReason"))->setText(QStringLiteral("课程取消"));
            dlg->findChild<QPushButton*>(QStringLiteral("btnSavePrint"))->click();
        });
        list.findChild<QPushButton*>(QStringLiteral("btnRefund"))->click();

        QCOMPARE(seenAmount, QStringLiteral("1200.00"));
        QVERIFY2(seenTotal.contains(QStringLiteral("退壹仟贰佰元整")), qPrintable(seenTotal));
        QVERIFY(saveOpenWithoutReason);
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("请填写退费原因"));
        const QString refundNo = QStringLiteral("TF202603060001");
        QCOMPARE(
            GetValueList(QStringLiteral("select Actual from tb_ReceiptMain where ReceiptNO = ?"), {refundNo}),
            QStringList{QStringLiteral("-1200")});
        QCOMPARE(GetValueList(QStringLiteral("select PrintCount from tb_ReceiptMain where ReceiptNO = ?"),
                              {refundNo}),
                 QStringList{QStringLiteral("1")});

        QCOMPARE(int(printed.pages.size()), 1);
        const QString pdf = env->dir() + QStringLiteral("refund.pdf");
        QString error;
        QVERIFY2(report::WritePdf(printed, pdf, &error), qPrintable(error));
        const QString text = PdfTextWithoutSpaces(pdf);
        for (const QString& expected :
             {QStringLiteral("退费单"), QStringLiteral("单据编号：") + refundNo,
              QStringLiteral("原收据号：") + receipt, QStringLiteral("实收金额（大写）：退壹仟贰佰元整"),
              QStringLiteral("-1200.00"), QStringLiteral("钢琴课"), QStringLiteral("学生姓名：张小明"),
              QStringLiteral("收据备注：退费原因：课程取消")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
        QVERIFY2(!text.contains(QStringLiteral("收款收据")), qPrintable(text));

        // The list: the refund in its colour with the original's number, the
        // receipt with what was refunded, the footer saying refunds count negative.
        const GridModel* m = list.grid()->model();
        const int refundRow = rowOf(list, refundNo), receiptRow = rowOf(list, receipt);
        QVERIFY(refundRow >= 0 && receiptRow >= 0);
        const auto cell = [&](int row, const char* column) {
            return m->data(m->index(row, m->columnIndex(QString::fromLatin1(column))));
        };
        QCOMPARE(cell(refundRow, "RefundOf").toString(), receipt);
        QCOMPARE(cell(receiptRow, "Refunded").toString(), QStringLiteral("1,200.00"));
        QCOMPARE(cell(refundRow, "Actual").toString(), QStringLiteral("-1,200.00"));
        QCOMPARE(m->data(m->index(refundRow, 0), Qt::ForegroundRole).value<QBrush>().color(), RefundColour());
        QVERIFY(!m->data(m->index(receiptRow, 0), Qt::ForegroundRole).isValid());
        QCOMPARE(list.grid()->summaryText(QStringLiteral("Actual")), QStringLiteral("1,880.00"));
        QCOMPARE(list.grid()->leftOutText(), QStringLiteral("合计，含退费单 1 张（按负数计入）"));

        // A refund is not edited; the receipt with a refund neither.
        Messages::takeShown();
        list.tvListCellDblClick(m->index(refundRow, 0));
        QVERIFY(Messages::takeShown().value(0).text.contains(QStringLiteral("退费单不能修改")));
    }

    // Who may refund, and what the window refuses: an ordinary user is told;
    // a refund of a refund names why and opens no window.
    void refundsThatMayNotBeAreRefusedBeforeTheWindow()
    {
        TfrmList list;
        list.show();
        QCoreApplication::processEvents();
        list.findChild<QComboBox*>(QStringLiteral("cbbQuickSelect"))->setCurrentIndex(0);
        highlight(list, receipt);
        env->signIn(WindowTestEnv::Normal);
        list.findChild<QPushButton*>(QStringLiteral("btnRefund"))->click();
        QCOMPARE(Messages::takeShown().value(0).text, QStringLiteral("只有管理员才能退费"));

        env->signIn(WindowTestEnv::Admin);
        RefundRequest r;
        r.originalNo = receipt;
        r.asks = {{2, QStringLiteral("1"), QString()}};
        r.reason = QStringLiteral("教材未领");
        QCOMPARE(StoreRefund(r), SaveResult::Saved);
        list.BindReceiptMain();
        highlight(list, r.refundNo);
        list.findChild<QPushButton*>(QStringLiteral("btnRefund"))->click();
        QVERIFY(Messages::takeShown().value(0).text.contains(QStringLiteral("退费单不能再退费")));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(RefundWindowTest)
#include "refund_qtest.moc"
