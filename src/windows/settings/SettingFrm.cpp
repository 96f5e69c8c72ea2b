#include "windows/settings/SettingFrm.h"

#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "widgets/WindowRegistry.h"
#include "core/db/AppContext.h"
#include "widgets/ComboHelper.h"
#include "core/db/IniHelper.h"
#include "core/receipts/MyHelper.h"
#include "core/receipts/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int MinLineRows = 1;
constexpr int MaxLineRows = 100;

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The whole number of a box (trimmed), or false.
bool wholeNumber(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

bool validLineRows(const QString& text, int& rows)
{
    return wholeNumber(text, rows) && rows >= MinLineRows && rows <= MaxLineRows;
}

// The entry window follows at once when it exists; when it is built later it
// reads AppState::Setting itself.
void applyLineRows(int lineRows)
{
    QWidget* entry = WindowRegistry::existing(QStringLiteral("frmEdit"));
    if (!entry) return;
    if (entry->metaObject()->indexOfMethod("SetLineRows(int)") >= 0) {
        QMetaObject::invokeMethod(entry, "SetLineRows", Qt::DirectConnection, Q_ARG(int, lineRows));
        return;
    }
    if (auto* grid = entry->findChild<QTableWidget*>(QStringLiteral("sgAdd")))
        grid->setRowCount(lineRows + 1);
}

void applyDecimalDigits(int digits)
{
    QWidget* entry = WindowRegistry::existing(QStringLiteral("frmEdit"));
    if (entry && entry->metaObject()->indexOfMethod("SetDecimalDigits(int)") >= 0)
        QMetaObject::invokeMethod(entry, "SetDecimalDigits", Qt::DirectConnection, Q_ARG(int, digits));
}

QString shortcutKey()
{
    return QStringLiteral("ShortcutName");
}
} // namespace

TUpDown::TUpDown(QLineEdit* associate, int min, int max, QWidget* parent)
    : QWidget(parent), m_associate(associate), m_min(min), m_max(max), m_position(min)
{
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("btnUp"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setObjectName(QStringLiteral("btnDown"));
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(up);
    l->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void TUpDown::setPosition(int value)
{
    m_position = std::clamp(value, m_min, m_max);
}

void TUpDown::stepBy(int steps)
{
    // Steps start from what the box holds when that is a whole number.
    int current = m_position;
    wholeNumber(m_associate->text(), current);
    setPosition(current + steps);
    m_associate->setText(QString::number(m_position));
}

TfrmSetting::TfrmSetting(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系统设置"));

    pcSetting = new QTabWidget(this);
    pcSetting->setObjectName(QStringLiteral("pcSetting"));

    // "抬头设置"
    auto* tsTitle = new QWidget(pcSetting);
    tsTitle->setObjectName(QStringLiteral("tsTitle"));
    edtTitle = edit("edtTitle", tsTitle);
    edtLabel = edit("edtLabel", tsTitle);
    mmRemark = new QPlainTextEdit(tsTitle);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    mmRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmRemark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* titleLayout = new QFormLayout(tsTitle);
    titleLayout->addRow(label(QStringLiteral("单据抬头:"), "lblTitle", tsTitle), edtTitle);
    titleLayout->addRow(label(QStringLiteral("右侧标签:"), "lblLabel", tsTitle), edtLabel);
    auto* lblRemark =
        label(QStringLiteral("下方备注(因三等分纸张空间小，默认不打印出来，如需要打印可联系客服修改模板):"),
              "lblRemark", tsTitle);
    lblRemark->setWordWrap(true);
    titleLayout->addRow(lblRemark);
    titleLayout->addRow(mmRemark);
    pcSetting->addTab(tsTitle, QStringLiteral("抬头设置"));

    // "打印偏移量"
    auto* tsMargin = new QWidget(pcSetting);
    tsMargin->setObjectName(QStringLiteral("tsMargin"));
    edtTopMargin = edit("edtTopMargin", tsMargin);
    edtLeftMargin = edit("edtLeftMargin", tsMargin);
    InstallNumericKeyFilter(edtTopMargin);
    InstallNumericKeyFilter(edtLeftMargin);
    auto* marginLayout = new QFormLayout(tsMargin);
    marginLayout->addRow(label(QStringLiteral("上边距(mm):"), "lblTopMargin", tsMargin), edtTopMargin);
    marginLayout->addRow(label(QStringLiteral("左边距(mm):"), "lblLeftMargin", tsMargin), edtLeftMargin);
    pcSetting->addTab(tsMargin, QStringLiteral("打印偏移量"));

    // "其它设置"
    auto* tsOther = new QWidget(pcSetting);
    tsOther->setObjectName(QStringLiteral("tsOther"));
    edtSgAddRows = edit("edtSgAddRows", tsOther);
    InstallNumericKeyFilter(edtSgAddRows);
    udSgAddRows = new TUpDown(edtSgAddRows, MinLineRows, MaxLineRows, tsOther);
    udSgAddRows->setObjectName(QStringLiteral("udSgAddRows"));
    cbbDecimalDigits = new QComboBox(tsOther);
    cbbDecimalDigits->setObjectName(QStringLiteral("cbbDecimalDigits"));
    for (int d = 0; d <= 9; ++d)
        cbbDecimalDigits->addItem(QString::number(d));
    cbbDecimalDigits->setCurrentIndex(2);
    edtShortcutName = edit("edtShortcutName", tsOther);
    btnResetShortcutName =
        new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), tsOther);
    btnResetShortcutName->setObjectName(QStringLiteral("btnResetShortcutName"));
    btnResetShortcutName->setToolTip(QStringLiteral("恢复默认名称"));
    btnCreateShortcut = new QPushButton(style()->standardIcon(QStyle::SP_DesktopIcon), QString(), tsOther);
    btnCreateShortcut->setObjectName(QStringLiteral("btnCreateShortcut"));
    btnCreateShortcut->setToolTip(QStringLiteral("马上创建桌面快捷方式"));
    for (QPushButton* b : {btnResetShortcutName, btnCreateShortcut})
        b->setAutoDefault(false);
    Label11 = label(QStringLiteral("说明：若不填写则在打开软件时以软件名称自动创建"), "Label11", tsOther);
    edtMoneySymbols = edit("edtMoneySymbols", tsOther);
    edtMoneySymbols->setAlignment(Qt::AlignRight);
    edtMoneySymbols->setText(QStringLiteral("￥"));
    chkShowSgProduct = new QCheckBox(QStringLiteral("【新增单据】界面显示快速选择产品列表"), tsOther);
    chkShowSgProduct->setObjectName(QStringLiteral("chkShowSgProduct"));
    chkShowSgProduct->setChecked(true);

    auto* rowsBox = new QHBoxLayout;
    rowsBox->setSpacing(0);
    rowsBox->addWidget(edtSgAddRows);
    rowsBox->addWidget(udSgAddRows);
    auto* shortcutBox = new QHBoxLayout;
    shortcutBox->addWidget(edtShortcutName, 1);
    shortcutBox->addWidget(btnResetShortcutName);
    shortcutBox->addWidget(btnCreateShortcut);
    auto* otherLayout = new QFormLayout(tsOther);
    otherLayout->addRow(label(QStringLiteral("明细录入控件行数:"), "lblSgAddRows", tsOther), rowsBox);
    otherLayout->addRow(label(QStringLiteral("小数点位数:"), "lblDecimalDigits", tsOther), cbbDecimalDigits);
    otherLayout->addRow(label(QStringLiteral("桌面快捷方式名称:"), "lblShortcutName", tsOther), shortcutBox);
    otherLayout->addRow(QString(), Label11);
    otherLayout->addRow(label(QStringLiteral("小写金额符号:"), "lblMoneySymbols", tsOther), edtMoneySymbols);
    otherLayout->addRow(chkShowSgProduct);
    pcSetting->addTab(tsOther, QStringLiteral("其它设置"));

    lblMsg = label(QStringLiteral("提示"), "lblMsg", this);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMsg, 1);
    bottom->addWidget(btnSave);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(pcSetting, 1);
    outer->addLayout(bottom);
    resize(560, 400);

    connect(edtSgAddRows, &QLineEdit::textChanged, this, &TfrmSetting::edtSgAddRowsChange);
    connect(edtShortcutName, &QLineEdit::textChanged, this, &TfrmSetting::edtShortcutNameChange);
    connect(btnResetShortcutName, &QPushButton::clicked, this, &TfrmSetting::btnResetShortcutNameClick);
    connect(btnCreateShortcut, &QPushButton::clicked, this, &TfrmSetting::btnCreateShortcutClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
}

void TfrmSetting::FormShow()
{
    edtShortcutName->setText(
        ReadIniString(QStringLiteral("Main"), shortcutKey(), ProductTitle(), CONFIG_INI));
    InitSetting();
}

void TfrmSetting::InitSetting()
{
    if (!::InitSetting()) return;
    showSetting();
    const TSetting& s = AppState::Setting;
    applyLineRows(s.SgAddRows);
    applyDecimalDigits(s.DecimalDigits);
}

void TfrmSetting::showSetting()
{
    const TSetting& s = AppState::Setting;
    edtTitle->setText(s.Title);
    edtLabel->setText(s.sLabel);
    mmRemark->setPlainText(s.Remark);
    edtTopMargin->setText(QString::number(s.TopMargin));
    edtLeftMargin->setText(QString::number(s.LeftMargin));
    edtSgAddRows->setText(QString::number(s.SgAddRows));
    udSgAddRows->setPosition(s.SgAddRows);
    SetComboBox(cbbDecimalDigits, QString::number(s.DecimalDigits));
    edtMoneySymbols->setText(s.MoneySymbols);
    chkShowSgProduct->setChecked(s.ShowSgProduct);
}

void TfrmSetting::edtSgAddRowsChange()
{
    // While the box holds no usable count the entry window keeps its rows.
    int rows = 0;
    if (!validLineRows(edtSgAddRows->text(), rows)) return;
    udSgAddRows->setPosition(rows);
    applyLineRows(rows);
}

void TfrmSetting::edtShortcutNameChange()
{
    // Stored at once; an empty name would leave the shortcut without a name.
    QString name = edtShortcutName->text().trimmed();
    if (name.isEmpty()) name = ProductTitle();
    WriteIniString(QStringLiteral("Main"), shortcutKey(), name, CONFIG_INI);
}

void TfrmSetting::btnResetShortcutNameClick()
{
    edtShortcutName->setText(ProductTitle());
    edtShortcutNameChange(); // also when the box already held the title
}

void TfrmSetting::btnCreateShortcutClick()
{
    CreateDesktopShortcut();
}

void TfrmSetting::btnSaveClick()
{
    int rows = 0;
    if (!validLineRows(edtSgAddRows->text(), rows)) {
        ShowHint(
            QStringLiteral("明细录入控件行数必须是 %1 到 %2 之间的整数").arg(MinLineRows).arg(MaxLineRows));
        edtSgAddRows->setFocus();
        return;
    }
    TSetting& s = AppState::Setting;
    s.Title = edtTitle->text().trimmed();
    s.sLabel = edtLabel->text().trimmed();
    s.Remark = mmRemark->toPlainText().trimmed();
    // A margin that is not a whole number (1.5, a lone minus sign) counts as 0.
    s.TopMargin = 0;
    wholeNumber(edtTopMargin->text(), s.TopMargin);
    s.LeftMargin = 0;
    wholeNumber(edtLeftMargin->text(), s.LeftMargin);
    s.SgAddRows = rows;
    s.DecimalDigits = cbbDecimalDigits->currentText().toInt();
    s.MoneySymbols = edtMoneySymbols->text();
    s.ShowSgProduct = chkShowSgProduct->isChecked();

    applyLineRows(s.SgAddRows);
    applyDecimalDigits(s.DecimalDigits);

    const QString outcome =
        SaveSetting(s) ? QStringLiteral("提示: 保存成功 ") : QStringLiteral("提示: 保存失败 ");
    lblMsg->setText(outcome + TimeText(Now().time()));
}
