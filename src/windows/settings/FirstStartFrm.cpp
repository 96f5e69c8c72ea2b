#include "windows/settings/FirstStartFrm.h"
#include "ui_FirstStartFrm.h"

#include "core/base/AppContext.h"
#include "core/settings/TemplateList.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/PrintSettings.h"
#include "core/settings/SchoolSetup.h"
#include "widgets/Messages.h"
#include "windows/report/PrintTemplate.h"
#include "windows/settings/CalibrationPrint.h"

#include <QFileInfo>
#include <QRegularExpressionValidator>

TfrmFirstStart::TfrmFirstStart(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmFirstStart>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Small letters are taken as capitals; anything else never reaches the box.
    ui->edtReceiptPrefix->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,%1}").arg(kReceiptPrefixLength)), ui->edtReceiptPrefix));
    connect(ui->edtReceiptPrefix, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text == text.toUpper()) return;
        const int at = ui->edtReceiptPrefix->cursorPosition();
        ui->edtReceiptPrefix->setText(text.toUpper());
        ui->edtReceiptPrefix->setCursorPosition(at);
    });
    connect(ui->edtSchoolName, &QLineEdit::textChanged, this, &TfrmFirstStart::showPreviews);
    connect(ui->edtReceiptPrefix, &QLineEdit::textChanged, this, &TfrmFirstStart::showPreviews);
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmFirstStart::btnOkClick);
    connect(ui->btnSkip, &QPushButton::clicked, this, &TfrmFirstStart::reject);
    connect(ui->btnCalibration, &QPushButton::clicked, this, &TfrmFirstStart::btnCalibrationClick);
}

TfrmFirstStart::~TfrmFirstStart() = default;

void TfrmFirstStart::FormShow()
{
    // The offsets the calibration sheet shows, and the title as it is.
    InitSetting();
    m_storedTitle = AppState::Setting.Title;
    if (const auto rule = StoredReceiptNoRule()) ui->edtReceiptPrefix->setText(rule->CustomText);
    // The forms the template folder holds; the current one is chosen.
    const TemplateList list = BuildTemplateList();
    ui->rbA5->setEnabled(list.names.contains(TemplateNameA5()));
    ui->rbThirds->setEnabled(list.names.contains(TemplateNameThirds()));
    const QString current = list.names.value(list.current);
    if (current == TemplateNameThirds())
        ui->rbThirds->setChecked(true);
    else if (ui->rbA5->isEnabled())
        ui->rbA5->setChecked(true);
    else if (ui->rbThirds->isEnabled())
        ui->rbThirds->setChecked(true);
    ui->btnCalibration->setEnabled(!list.names.isEmpty());
    showPreviews();
    ui->edtSchoolName->setFocus();
}

void TfrmFirstStart::showPreviews()
{
    const QString school = ui->edtSchoolName->text().trimmed();
    ui->lblTitlePreview->setText(QStringLiteral("收据标题：") +
                                 (school.isEmpty() ? m_storedTitle : ReceiptTitleFor(school)));
    TReceiptNo rule = StoredReceiptNoRule().value_or(TReceiptNo{});
    rule.CustomText = ui->edtReceiptPrefix->text();
    rule.CurrNum = 1;
    ui->lblNumberPreview->setText(QStringLiteral("第一张收据的编号：") + BuildReceiptNo(rule, Now()));
}

QString TfrmFirstStart::chosenTemplate() const
{
    if (ui->rbA5->isChecked() && ui->rbA5->isEnabled()) return TemplateNameA5();
    if (ui->rbThirds->isChecked() && ui->rbThirds->isEnabled()) return TemplateNameThirds();
    return {};
}

void TfrmFirstStart::btnCalibrationClick()
{
    // On the paper of the form chosen here, before it is stored as the current one.
    const QString chosen = chosenTemplate();
    const QString path = chosen.isEmpty() ? TemplateToPrint() : TemplateFolder() + chosen + QStringLiteral(".fr3");
    if (path.isEmpty()) return;
    if (const auto saved = PrintCalibrationSheet(path, this))
        ShowDone(QStringLiteral("打印偏移量已保存：上边距 %1 mm，左边距 %2 mm").arg(saved->top).arg(saved->left));
}

void TfrmFirstStart::btnOkClick()
{
    if (ui->edtPassword->text().trimmed() != ui->edtPassword2->text().trimmed()) {
        ShowHint(QStringLiteral("两次输入的密码不相同，请重新输入"));
        ui->edtPassword->clear();
        ui->edtPassword2->clear();
        ui->edtPassword->setFocus();
        return;
    }
    SchoolSetup setup;
    setup.schoolName = ui->edtSchoolName->text();
    setup.password = ui->edtPassword->text();
    setup.receiptPrefix = ui->edtReceiptPrefix->text().trimmed().toUpper();
    setup.templateName = chosenTemplate();
    QString problem;
    if (!ApplySchoolSetup(setup, &problem)) {
        ShowError(problem);
        return;
    }
    MarkFirstStartDone();
    accept();
}

void TfrmFirstStart::reject()
{
    MarkFirstStartDone();
    TfrmBase::reject();
}

bool ShowFirstStartIfDue(QWidget* parent)
{
    if (!FirstStartDue()) return false;
    TfrmFirstStart window(parent);
    window.exec();
    return true;
}
