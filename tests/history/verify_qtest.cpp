// 验证收据: codes as the print path puts them on a receipt, scanned into the
// window (keystrokes ending with Enter) by a user without special rights.

#include "app/MainFrm.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/history/RecycleBin.h"
#include "core/receipts/Refunds.h"
#include "report/ReceiptReport.h"
#include "report/SampleReceipt.h"
#include "support/WindowTestEnv.h"
#include "widgets/WindowRegistry.h"
#include "windows/history/VerifyFrm.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {
// The code and short code printed on the receipt.
std::pair<QString, QString> printedCodes(const QString& receiptNo)
{
    report::DataSources data;
    report::LoadReceiptData(receiptNo, &data);
    const Query* d = data.find(QStringLiteral("d"));
    if (!d || d->recordCount() == 0) return {};
    return {d->asString(0, QStringLiteral("VerifyCode")), d->asString(0, QStringLiteral("VerifyText"))};
}
} // namespace

class VerifyTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowTestEnv> env;
    std::unique_ptr<TfrmMain> main;
    TfrmVerify* frm = nullptr;

    QString text(const char* label) const
    {
        return frm->findChild<QLabel*>(QString::fromLatin1(label))->text();
    }
    bool red(const char* label) const
    {
        return frm->findChild<QLabel*>(QString::fromLatin1(label))
            ->styleSheet()
            .contains(QStringLiteral("#c62828"));
    }
    bool receiptShown() const
    {
        return frm->findChild<QGroupBox*>(QStringLiteral("grpReceipt"))->isVisible();
    }

    // As a hand scanner does: keystrokes into the box, then Enter.
    void scan(const QString& code)
    {
        auto* edt = frm->findChild<QLineEdit*>(QStringLiteral("edtCode"));
        QTest::keyClicks(edt, code);
        QTest::keyClick(edt, Qt::Key_Return);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<WindowTestEnv>(WindowTestEnv::Normal);
        QVERIFY(StoreSampleReceipt(QStringLiteral("SJ001"), {{QStringLiteral("学费"), 1, 3000}}));
        QVERIFY(StoreSampleReceipt(QStringLiteral("SJ002"), {{QStringLiteral("教材费"), 2, 130}}));
        // Opened from the main window's menu.
        main = std::make_unique<TfrmMain>();
        auto* entry = main->findChild<QAction*>(QStringLiteral("mniVerify"));
        QVERIFY(entry && entry->isEnabled());
        entry->trigger();
        frm = qobject_cast<TfrmVerify*>(WindowRegistry::existing(QStringLiteral("frmVerify")));
        QVERIFY(frm && frm->isVisible());
    }
    void cleanup()
    {
        main.reset();
        env.reset();
    }

    void genuineThenVoid()
    {
        const auto [code, shortCode] = printedCodes(QStringLiteral("SJ001"));
        QVERIFY(code.startsWith(QStringLiteral("TF1:SJ001:20260305:3000.00:")));
        scan(code);
        QCOMPARE(text("lblVerdict"), QStringLiteral("真实收据"));
        QVERIFY(!red("lblVerdict"));
        QVERIFY(receiptShown());
        QCOMPARE(text("lblReceiptNo"), QStringLiteral("SJ001"));
        QCOMPARE(text("lblStudentName"), QStringLiteral("张小明"));
        QCOMPARE(text("lblActual"), QStringLiteral("3,000.00"));
        QCOMPARE(text("lblStatus"), QStringLiteral("正常"));
        QVERIFY(!red("lblStatus"));
        QCOMPARE(text("lblNotes"), QString());
        // Ready for the next scan: the text is selected, and Enter left the window open.
        auto* edt = frm->findChild<QLineEdit*>(QStringLiteral("edtCode"));
        QCOMPARE(edt->selectedText(), code);
        QVERIFY(frm->isVisible());

        // The short code printed under the symbol, typed by hand.
        QVERIFY(
            UpdateSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废' where ReceiptNO = 'SJ001'")));
        scan(shortCode);
        QCOMPARE(edt->text(), shortCode);
        QCOMPARE(text("lblVerdict"), QStringLiteral("真实收据"));
        QCOMPARE(text("lblStatus"), QStringLiteral("作废"));
        QVERIFY(red("lblStatus"));
        QVERIFY(text("lblNotes").contains(QStringLiteral("此收据已作废")));
    }

    void forgedAlteredAndRemoved()
    {
        const QString code = printedCodes(QStringLiteral("SJ002")).first;
        QVERIFY(!code.isEmpty());

        // One character of the amount changed.
        scan(QString(code).replace(QStringLiteral(":260.00:"), QStringLiteral(":960.00:")));
        QCOMPARE(text("lblVerdict"), QStringLiteral("验证失败：不是本校开出的收据，或内容被改动"));
        QVERIFY(red("lblVerdict"));
        QVERIFY(!receiptShown());

        // The stored amount edited after printing.
        QVERIFY(
            UpdateSQL(QStringLiteral("update tb_ReceiptMain set Actual = '200' where ReceiptNO = 'SJ002'")));
        scan(code);
        QCOMPARE(text("lblVerdict"), QStringLiteral("真实收据"));
        QCOMPARE(text("lblActual"), QStringLiteral("200.00"));
        QVERIFY(red("lblActual"));
        QVERIFY(text("lblNotes").contains(QStringLiteral("收据上的实收金额 260.00 与存储的 200.00 不一致")));

        // Binned, then removed for good.
        QVERIFY(UpdateSQL(QStringLiteral(
            "update tb_ReceiptMain set Actual = '260', IsDeleted = 1, "
            "DeleteTime = '2026-03-06 08:00:00', Deleter = '王主管' where ReceiptNO = 'SJ002'")));
        scan(code);
        QVERIFY(text("lblNotes")
                    .contains(QStringLiteral("此收据在回收站中（王主管 于 2026-03-06 08:00:00 删除）")));
        QCOMPARE(ShiftDeleteReceipts({QStringLiteral("SJ002")}), 1);
        scan(code);
        QCOMPARE(text("lblVerdict"), QStringLiteral("真实收据"));
        QVERIFY(receiptShown());
        QVERIFY(text("lblNotes").contains(QStringLiteral("此收据已被彻底删除")));
        // Gone without a removal record (removed behind the program): a good signature
        // alone vouches for nothing.
        // (Only the owner may delete a removal record on the shared store.)
        QVERIFY(TestEnv::asOwner(QStringLiteral("delete from tb_ReceiptRemoval where ReceiptNO = 'SJ002'")) >= 0);
        scan(code);
        QCOMPARE(text("lblVerdict"), QStringLiteral("验证失败 (可疑：数据库中没有这张收据)"));
        QVERIFY(red("lblVerdict"));
        QVERIFY(!receiptShown());
        QVERIFY(text("lblNotes").contains(QStringLiteral("数据库中找不到这张收据")));

        // Nothing typed, and text that is no code.
        frm->findChild<QLineEdit*>(QStringLiteral("edtCode"))->clear();
        scan(QString());
        QCOMPARE(text("lblVerdict"), QStringLiteral("请扫描收据上的二维码，或输入二维码下方的验证码"));
        scan(QStringLiteral("hello"));
        QVERIFY(text("lblVerdict").startsWith(QStringLiteral("无法识别")));
        QVERIFY(!receiptShown());
    }

    // A refund carries a code of its own over its negative amount, and the
    // window names the receipt it gives back to.
    void aRefundVerifiesAsARefund()
    {
        env->signIn(WindowTestEnv::Admin);
        RefundRequest r;
        r.originalNo = QStringLiteral("SJ001");
        r.asks = {{1, QString(), QStringLiteral("1000")}};
        r.reason = QStringLiteral("退课");
        QCOMPARE(StoreRefund(r), SaveResult::Saved);
        env->signIn(WindowTestEnv::Normal);
        const auto [code, shortCode] = printedCodes(r.refundNo);
        QVERIFY2(code.startsWith(QStringLiteral("TF1:") + r.refundNo + u':') && code.contains(QStringLiteral(":-1000.00:")),
                 qPrintable(code));
        scan(code);
        QCOMPARE(text("lblVerdict"), QStringLiteral("真实退费单（退收据 SJ001）"));
        QCOMPARE(text("lblActual"), QStringLiteral("-1,000.00"));
        auto* edt = frm->findChild<QLineEdit*>(QStringLiteral("edtCode"));
        edt->clear();
        scan(shortCode);
        QCOMPARE(text("lblVerdict"), QStringLiteral("真实退费单（退收据 SJ001）"));
    }
};

QTEST_MAIN(VerifyTest)
#include "verify_qtest.moc"
