#include "windows/receipts/ReceiptNoFrm.h"
#include "ui_ReceiptNoFrm.h"

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "core/receipts/ReceiptNumbering.h"
#include "widgets/ApplyTranslate.h"
#include "core/users/Accounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <functional>

namespace {
// Lets through Backspace and the characters `allowed` accepts; keys without a
// character (arrows, Delete, shortcuts) pass unfiltered.
class KeyFilter : public QObject
{
public:
    KeyFilter(QObject* parent, std::function<bool(QChar)> allowed)
        : QObject(parent), m_allowed(std::move(allowed))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() != 1) return false;
        const QChar c = text.at(0);
        if (c.unicode() < 0x20) return false; // Backspace, Tab, Enter
        return !m_allowed(c);
    }

private:
    std::function<bool(QChar)> m_allowed;
};

// A whole number from a box, or false.
bool wholeNumber(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}
} // namespace

TfrmReceiptNo::TfrmReceiptNo(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmReceiptNo>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    // The validators keep pasted text to what the keys let through; the counter's
    // nine digits at most (its length in the form) always fit the stored 32-bit counter.
    ui->edtCurrNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->edtCurrNum));
    ui->edtCurrNum->installEventFilter(
        new KeyFilter(ui->edtCurrNum, [](QChar c) { return c >= u'0' && c <= u'9'; }));
    ui->edtNumLong->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[2-9]*")), ui->edtNumLong));
    ui->edtNumLong->installEventFilter(
        new KeyFilter(ui->edtNumLong, [](QChar c) { return c >= u'2' && c <= u'9'; }));
    // The status line says "提示" itself: beside a caption of the same word it read "提示 提示".
    ui->ItemMsg->hide();

    // The signed-in user never changes while the program runs.
    ui->edtCurrNum->setReadOnly(!IsSuperAdmin(AppState::CurrentUser));

    connect(ui->edtCustomText, &QLineEdit::textChanged, this, &TfrmReceiptNo::UpdateNumberPreview);
    connect(ui->cbbFormatDate, &QComboBox::editTextChanged, this, &TfrmReceiptNo::UpdateNumberPreview);
    connect(ui->edtCurrNum, &QLineEdit::textChanged, this, &TfrmReceiptNo::UpdateNumberPreview);
    connect(ui->edtNumLong, &QLineEdit::textChanged, this, &TfrmReceiptNo::edtNumLongChange);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmReceiptNo::btnSaveClick);
}

TfrmReceiptNo::~TfrmReceiptNo() = default;

void TfrmReceiptNo::FormShow()
{
    LoadReceiptNoRule();
    UpdateNumberPreview();
    ApplyTranslate(this);
}

void TfrmReceiptNo::LoadReceiptNoRule()
{
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_ReceiptNO")) || q.recordCount() == 0) return;
    ui->edtCustomText->setText(q.asString(0, QStringLiteral("CustomText")));
    ui->cbbFormatDate->setEditText(q.asString(0, QStringLiteral("FormatDate")));
    ui->edtCurrNum->setText(QString::number(q.asInteger(0, QStringLiteral("CurrNum"))));
    ui->edtNumLong->setText(QString::number(q.asInteger(0, QStringLiteral("NumLong"))));
    ui->chkOverAgain->setChecked(q.asInteger(0, QStringLiteral("OverAgain")) != 0);
}

void TfrmReceiptNo::takeControls()
{
    TReceiptNo& rule = AppState::ReceiptNoRule;
    rule.CustomText = ui->edtCustomText->text().trimmed();
    rule.FormatDate = ui->cbbFormatDate->currentText();
    wholeNumber(ui->edtCurrNum->text(), rule.CurrNum);
    wholeNumber(ui->edtNumLong->text(), rule.NumLong);
    rule.OverAgain = ui->chkOverAgain->isChecked();
}

void TfrmReceiptNo::UpdateNumberPreview()
{
    takeControls();
    ui->lblPreview->setText(BuildReceiptNo(AppState::ReceiptNoRule, Now()));
}

void TfrmReceiptNo::edtNumLongChange()
{
    int width = 0;
    if (!wholeNumber(ui->edtNumLong->text(), width) || width < 2) {
        ui->lblMsg->setText(QStringLiteral("必须填写") + ui->ItemIncNumLong->text() +
                            QStringLiteral("一个大于或等于2的数字"));
        ui->edtNumLong->setFocus();
        ui->btnSave->setEnabled(false);
        return;
    }
    ui->btnSave->setEnabled(true);
    UpdateNumberPreview();
}

void TfrmReceiptNo::btnSaveClick()
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能修改单据编号"));
        return;
    }
    int counter = 0, width = 0;
    if (!wholeNumber(ui->edtCurrNum->text(), counter)) {
        ui->lblMsg->setText(QStringLiteral("必须填写") + ui->ItemCurrNum->text());
        ui->edtCurrNum->setFocus();
        return;
    }
    if (!wholeNumber(ui->edtNumLong->text(), width) || width < 2) {
        edtNumLongChange();
        return;
    }
    takeControls();
    if (!SaveReceiptNoRule(AppState::ReceiptNoRule)) {
        ui->lblMsg->setText(QStringLiteral("保存失败") + TimeText(Now().time()));
        return;
    }
    const QString number = NewReceiptNo();
    // The entry window shows the new number once it exists; it draws its own when built.
    // A receipt being edited keeps its own number; saving the edit draws the next one.
    QWidget* entry = number.isEmpty() ? nullptr : WindowRegistry::existing(QStringLiteral("frmEdit"));
    if (entry && !entry->property("editing").toBool())
        if (auto* box = entry->findChild<QLineEdit*>(QStringLiteral("edtReceiptNo"))) box->setText(number);
    ui->lblMsg->setText(QStringLiteral("保存成功") + TimeText(Now().time()));
}
