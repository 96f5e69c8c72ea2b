#include "windows/receipts/ReceiptNoFrm.h"

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/receipts/MyHelper.h"
#include "widgets/ApplyTranslate.h"
#include "core/users/Accounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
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

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A whole number from a box, or false.
bool wholeNumber(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}
} // namespace

TfrmReceiptNo::TfrmReceiptNo(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmReceiptNo"));
    setWindowTitle(QStringLiteral("单据编号"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = label(QStringLiteral("注意：单据编号不允许出现重复！"), "Label1", this);
    ItemCustomText = label(QStringLiteral("文本前缀"), "ItemCustomText", this);
    edtCustomText = edit("edtCustomText", this);
    ItemFormatDate = label(QStringLiteral("日期格式"), "ItemFormatDate", this);
    cbbFormatDate = new QComboBox(this);
    cbbFormatDate->setObjectName(QStringLiteral("cbbFormatDate"));
    cbbFormatDate->setEditable(true);
    cbbFormatDate->setInsertPolicy(QComboBox::NoInsert);
    cbbFormatDate->addItems({QStringLiteral("yyMMdd"), QStringLiteral("yyyyMMdd"),
                             QStringLiteral("yyyyMMddHH"), QStringLiteral("yyyyMMddHHmm"),
                             QStringLiteral("yyyyMMddHHmmss"), QStringLiteral("yyyyMMddHHmmssZZZ")});
    cbbFormatDate->setCurrentIndex(0);
    ItemCurrNum = label(QStringLiteral("当前递增数"), "ItemCurrNum", this);
    edtCurrNum = edit("edtCurrNum", this);
    edtCurrNum->setToolTip(QStringLiteral("只有超级管理员权限才能更改这个起数"));
    edtCurrNum->setMaxLength(9); // always fits the stored 32-bit counter
    // The validators keep pasted text to what the keys let through.
    edtCurrNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtCurrNum));
    edtCurrNum->installEventFilter(new KeyFilter(edtCurrNum, [](QChar c) { return c >= u'0' && c <= u'9'; }));
    ItemIncNumLong = label(QStringLiteral("递增数长度"), "ItemIncNumLong", this);
    edtNumLong = edit("edtNumLong", this);
    edtNumLong->setToolTip(QStringLiteral("当单据数量超过此长度，则会自动增加1位长度"));
    edtNumLong->setMaxLength(2);
    edtNumLong->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[2-9]*")), edtNumLong));
    edtNumLong->installEventFilter(new KeyFilter(edtNumLong, [](QChar c) { return c >= u'2' && c <= u'9'; }));
    chkOverAgain = new QCheckBox(QStringLiteral("递增数每天都恢复从 1 开始"), this);
    chkOverAgain->setObjectName(QStringLiteral("chkOverAgain"));
    ItemPreview = label(QStringLiteral("编号预览"), "ItemPreview", this);
    lblPreview = label(QStringLiteral("201801010001"), "lblPreview", this);
    ItemMsg = label(QStringLiteral("提示"), "ItemMsg", this);
    lblMsg = label(QStringLiteral("提示"), "lblMsg", this);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);

    auto* form = new QGridLayout;
    form->addWidget(Label1, 0, 0, 1, 2);
    const std::pair<QLabel*, QWidget*> rows[] = {{ItemCustomText, edtCustomText},
                                                 {ItemFormatDate, cbbFormatDate},
                                                 {ItemCurrNum, edtCurrNum},
                                                 {ItemIncNumLong, edtNumLong},
                                                 {nullptr, chkOverAgain},
                                                 {ItemPreview, lblPreview}};
    int row = 1;
    for (const auto& [caption, control] : rows) {
        if (caption) form->addWidget(caption, row, 0);
        form->addWidget(control, row, 1);
        ++row;
    }
    // The status line says "提示" itself: beside a caption of the same word it read "提示 提示".
    ItemMsg->hide();
    form->addWidget(lblMsg, row, 0, 1, 2);
    form->setColumnMinimumWidth(1, 260);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->addLayout(form);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The signed-in user never changes while the program runs.
    edtCurrNum->setReadOnly(!IsSuperAdmin(AppState::CurrentUser));

    connect(edtCustomText, &QLineEdit::textChanged, this, &TfrmReceiptNo::UpdateNumberPreview);
    connect(cbbFormatDate, &QComboBox::editTextChanged, this, &TfrmReceiptNo::UpdateNumberPreview);
    connect(edtCurrNum, &QLineEdit::textChanged, this, &TfrmReceiptNo::UpdateNumberPreview);
    connect(edtNumLong, &QLineEdit::textChanged, this, &TfrmReceiptNo::edtNumLongChange);
    connect(btnSave, &QPushButton::clicked, this, &TfrmReceiptNo::btnSaveClick);
}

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
    edtCustomText->setText(q.asString(0, QStringLiteral("CustomText")));
    cbbFormatDate->setEditText(q.asString(0, QStringLiteral("FormatDate")));
    edtCurrNum->setText(QString::number(q.asInteger(0, QStringLiteral("CurrNum"))));
    edtNumLong->setText(QString::number(q.asInteger(0, QStringLiteral("NumLong"))));
    chkOverAgain->setChecked(q.asInteger(0, QStringLiteral("OverAgain")) != 0);
}

void TfrmReceiptNo::takeControls()
{
    TReceiptNo& rule = AppState::ReceiptNoRule;
    rule.CustomText = edtCustomText->text().trimmed();
    rule.FormatDate = cbbFormatDate->currentText();
    wholeNumber(edtCurrNum->text(), rule.CurrNum);
    wholeNumber(edtNumLong->text(), rule.NumLong);
    rule.OverAgain = chkOverAgain->isChecked();
}

void TfrmReceiptNo::UpdateNumberPreview()
{
    takeControls();
    lblPreview->setText(BuildReceiptNo(AppState::ReceiptNoRule, Now()));
}

void TfrmReceiptNo::edtNumLongChange()
{
    int width = 0;
    if (!wholeNumber(edtNumLong->text(), width) || width < 2) {
        lblMsg->setText(QStringLiteral("必须填写") + ItemIncNumLong->text() +
                        QStringLiteral("一个大于或等于2的数字"));
        edtNumLong->setFocus();
        btnSave->setEnabled(false);
        return;
    }
    btnSave->setEnabled(true);
    UpdateNumberPreview();
}

void TfrmReceiptNo::btnSaveClick()
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能修改单据编号"));
        return;
    }
    int counter = 0, width = 0;
    if (!wholeNumber(edtCurrNum->text(), counter)) {
        lblMsg->setText(QStringLiteral("必须填写") + ItemCurrNum->text());
        edtCurrNum->setFocus();
        return;
    }
    if (!wholeNumber(edtNumLong->text(), width) || width < 2) {
        edtNumLongChange();
        return;
    }
    takeControls();
    const TReceiptNo& rule = AppState::ReceiptNoRule;
    const SqlParams values{rule.CustomText, rule.FormatDate, rule.NumLong, rule.OverAgain ? -1 : 0,
                           rule.CurrNum};
    // The day of the last draw stays: the next draw decides on the daily restart.
    int rows =
        ExecSQLRows(QStringLiteral("update tb_ReceiptNO set CustomText = ?, FormatDate = ?, NumLong = ?, "
                                   "OverAgain = ?, CurrNum = ?"),
                    values);
    // A database that lost its rule row gets it back here, which is where a save
    // refused for want of a number sends the user.
    if (rows == 0)
        rows = ExecSQLRows(
            QStringLiteral("insert into tb_ReceiptNO (CustomText, FormatDate, NumLong, OverAgain, "
                           "CurrDay, CurrNum) values (?, ?, ?, ?, 0, ?)"),
            values);
    if (rows <= 0) {
        lblMsg->setText(QStringLiteral("保存失败") + TimeText(Now().time()));
        return;
    }
    const QString number = NewReceiptNo();
    // The entry window shows the new number once it exists; it draws its own when built.
    // A receipt being edited keeps its own number; saving the edit draws the next one.
    QWidget* entry = number.isEmpty() ? nullptr : WindowRegistry::existing(QStringLiteral("frmEdit"));
    if (entry && !entry->property("editing").toBool())
        if (auto* box = entry->findChild<QLineEdit*>(QStringLiteral("edtReceiptNo"))) box->setText(number);
    lblMsg->setText(QStringLiteral("保存成功") + TimeText(Now().time()));
}
