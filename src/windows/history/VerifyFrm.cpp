#include "windows/history/VerifyFrm.h"
#include "ui_VerifyFrm.h"

#include "core/base/Decimal.h"
#include "core/receipts/ReceiptSeal.h"
#include "core/receipts/Refunds.h"
#include "widgets/ApplyTranslate.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kGood = QStringLiteral("color: #1b7a2e;");
const QString kBad = QStringLiteral("color: #c62828;");

// An invalid date gives an empty text.
QString dateOf(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

TfrmVerify::TfrmVerify(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmVerify>())
{
    ui->setupUi(this);
    // Notes stay red whatever the verdict; only the verdict line changes colour.
    ui->lblNotes->setStyleSheet(kBad);
    // A hand scanner types the code and presses Enter.
    connect(ui->edtCode, &QLineEdit::returnPressed, this, &TfrmVerify::btnVerifyClick);
    connect(ui->btnVerify, &QPushButton::clicked, this, &TfrmVerify::btnVerifyClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    ui->grpReceipt->hide();
}

TfrmVerify::~TfrmVerify() = default;

void TfrmVerify::FormShow()
{
    ApplyTranslate(this);
    ui->edtCode->setFocus();
    ui->edtCode->selectAll();
}

void TfrmVerify::setVerdict(const QString& text, bool good)
{
    ui->lblVerdict->setText(text);
    ui->lblVerdict->setStyleSheet(good ? kGood : kBad);
}

void TfrmVerify::btnVerifyClick()
{
    // Trimming serves only this test for emptiness; CheckSeal gets the text exactly as it stands
    // in the box.
    if (ui->edtCode->text().trimmed().isEmpty()) {
        ui->grpReceipt->hide();
        ui->lblNotes->clear();
        setVerdict(QStringLiteral("请扫描收据上的二维码，或输入二维码下方的验证码"), false);
    } else {
        showCheck(CheckSeal(ui->edtCode->text()));
    }
    // The next scan replaces the text.
    ui->edtCode->setFocus();
    ui->edtCode->selectAll();
}

void TfrmVerify::showCheck(const SealCheck& c)
{
    ui->grpReceipt->hide();
    QStringList notes;
    const SealedFacts& code = c.scanned.facts;
    switch (c.verdict) {
    case SealVerdict::Unreadable:
        setVerdict(QStringLiteral("无法识别：这不是收据上的验证码"), false);
        notes << QStringLiteral("二维码的内容以“TF1:”开头；二维码下方的验证码是收据号加 12 位校验码，"
                                "例如 SJ202603050001 7K3M-0QX4-RZ9D。");
        break;
    case SealVerdict::NoKey:
        setVerdict(QStringLiteral("无法验证：本校还没有打印过带验证码的收据"), false);
        break;
    case SealVerdict::NoRecord:
        setVerdict(QStringLiteral("验证失败：没有收据号为“%1”的收据").arg(code.receiptNo), false);
        notes << QStringLiteral("输入的验证码要按存储的收据核对；若收据已不在数据库中，请扫描二维码。");
        break;
    case SealVerdict::Forged:
        setVerdict(QStringLiteral("验证失败：不是本校开出的收据，或内容被改动"), false);
        if (c.scanned.form == ScannedSeal::ShortForm)
            notes << QStringLiteral("输入的验证码按数据库中现存的日期和金额核对；收据打印后若被修改过，"
                                    "请扫描二维码，以便看出改动。");
        break;
    case SealVerdict::Genuine:
        // A code signed with this school's key for a receipt the school neither keeps
        // nor removed is suspect (a copied key, or a record removed behind the program).
        if (c.record == SealRecord::Missing)
            setVerdict(QStringLiteral("验证失败 (可疑：数据库中没有这张收据)"), false);
        else if (const QString original = RefundOriginal(c.stored.receiptNo); !original.isEmpty())
            // A refund is signed like a receipt: say which receipt it gives back to.
            setVerdict(QStringLiteral("真实退费单（退收据 %1）").arg(original), true);
        else
            setVerdict(QStringLiteral("真实收据"), true);
        break;
    }

    if (c.verdict == SealVerdict::Genuine) {
        if (c.record == SealRecord::Missing) {
            notes << QStringLiteral("数据库中找不到这张收据。二维码记载：收据号 %1，日期 %2，实收金额 %3。")
                         .arg(code.receiptNo, dateOf(code.date), MoneyText(code.amount));
        } else {
            const StoredReceipt& s = c.stored;
            ui->lblReceiptNo->setText(s.receiptNo);
            ui->lblReceiptDate->setText(s.receiptDate);
            ui->lblStudentName->setText(s.studentName);
            ui->lblTotal->setText(MoneyText(s.total));
            ui->lblActual->setText(MoneyText(s.actual));
            ui->lblActual->setStyleSheet(c.amountDiffers ? kBad : QString());
            ui->lblStatus->setText(s.status);
            ui->lblStatus->setStyleSheet(c.isVoid ? kBad + QStringLiteral(" font-weight: bold;") : QString());
            ui->grpReceipt->show();
            if (c.isVoid) notes << QStringLiteral("此收据已作废。");
            if (c.record == SealRecord::RecycleBin)
                notes << QStringLiteral("此收据在回收站中（%1 于 %2 删除）。").arg(s.deleter, s.deleteTime);
            if (c.record == SealRecord::Removed)
                notes << QStringLiteral("此收据已被彻底删除（%1 于 %2 删除），上面是删除时的记录。")
                             .arg(s.remover, s.removeTime);
            if (c.amountDiffers)
                notes << QStringLiteral("收据上的实收金额 %1 与存储的 %2 不一致。")
                             .arg(MoneyText(code.amount), MoneyText(s.actual));
            if (c.dateDiffers)
                notes << QStringLiteral("收据上的日期 %1 与存储的 %2 不一致。")
                             .arg(dateOf(code.date), s.receiptDate.left(10));
        }
    }
    ui->lblNotes->setText(notes.join(u'\n'));
}
