#include "windows/settings/SettingFrm.h"
#include "core/db/DbConnection.h"
#include "core/db/DbEncryption.h"
#include "core/db/PgStore.h"
#include "core/users/Accounts.h"
#include "widgets/BusyCursor.h"

#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "widgets/WindowRegistry.h"
#include "core/base/AppContext.h"
#include "widgets/ComboHelper.h"
#include "core/base/IniHelper.h"
#include "core/settings/DesktopShortcut.h"
#include "core/settings/PrintSettings.h"
#include "windows/report/PrintTemplate.h"
#include "windows/settings/CalibrationPrint.h"
#include "ui_SettingFrm.h"

#include <QDir>
#include <QStyle>
#include <QTableWidget>

namespace {
// The up-down control, the check and the hint in btnSaveClick share these limits.
constexpr int MinLineRows = 1;
constexpr int MaxLineRows = 100;

// The whole number of a box (trimmed), or false.
bool wholeNumber(const QString& text, int& value)
{
    // value is left alone when the text is no whole number; btnSaveClick relies on this by setting
    // 0 first.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

// rows is written before the range is checked: "120" returns false but leaves 120 in rows, so use
// it only after true.
bool validLineRows(const QString& text, int& rows)
{
    return wholeNumber(text, rows) && rows >= MinLineRows && rows <= MaxLineRows;
}

// The entry window follows at once when it exists; when it is built later it
// reads AppState::Setting itself.
void applyLineRows(int lineRows)
{
    // Returns null while the entry window does not exist, and then there is nothing to update.
    QWidget* entry = WindowRegistry::existing(QStringLiteral("frmEdit"));
    if (!entry) return;
    // The method is looked up by its signature at run time, so this file needs no header of the
    // entry window. It must be declared invokable with exactly one int.
    if (entry->metaObject()->indexOfMethod("SetLineRows(int)") >= 0) {
        QMetaObject::invokeMethod(entry, "SetLineRows", Qt::DirectConnection, Q_ARG(int, lineRows));
        return;
    }
    // One row more than the line count, as SetLineRows would give: 8 line rows make a grid of 9.
    if (auto* grid = entry->findChild<QTableWidget*>(QStringLiteral("sgAdd")))
        grid->setRowCount(lineRows + 1);
}

void applyDecimalDigits(int digits)
{
    // Unlike the line rows there is no fallback: an entry window without this method keeps its
    // decimals.
    QWidget* entry = WindowRegistry::existing(QStringLiteral("frmEdit"));
    if (entry && entry->metaObject()->indexOfMethod("SetDecimalDigits(int)") >= 0)
        QMetaObject::invokeMethod(entry, "SetDecimalDigits", Qt::DirectConnection, Q_ARG(int, digits));
}

QString shortcutKey()
{
    return QStringLiteral("ShortcutName");
}

QString backupCopyKey() { return QStringLiteral("BackupCopyFolder"); }
} // namespace

TfrmSetting::TfrmSetting(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmSetting>())
{
    ui->setupUi(this);
    ui->udSgAddRows->setAssociate(ui->edtSgAddRows, MinLineRows, MaxLineRows);
    for (QLineEdit* e : {ui->edtTopMargin, ui->edtLeftMargin, ui->edtSgAddRows})
        InstallNumericKeyFilter(e);
    // The style's own pictures for the two shortcut buttons.
    ui->btnResetShortcutName->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ui->btnCreateShortcut->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));

    connect(ui->edtSgAddRows, &QLineEdit::textChanged, this, &TfrmSetting::edtSgAddRowsChange);
    connect(ui->edtShortcutName, &QLineEdit::textChanged, this, &TfrmSetting::edtShortcutNameChange);
    connect(ui->btnResetShortcutName, &QPushButton::clicked, this, &TfrmSetting::btnResetShortcutNameClick);
    connect(ui->btnCreateShortcut, &QPushButton::clicked, this, &TfrmSetting::btnCreateShortcutClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
    connect(ui->btnPrintCalibration, &QPushButton::clicked, this, &TfrmSetting::btnPrintCalibrationClick);
    connect(ui->btnCalibrate, &QPushButton::clicked, this, &TfrmSetting::btnCalibrateClick);
    connect(ui->btnChangeDBKey, &QPushButton::clicked, this, &TfrmSetting::btnChangeDBKeyClick);
    connect(ui->btnBackupCopyFolder, &QPushButton::clicked, this, &TfrmSetting::btnBackupCopyFolderClick);
}

TfrmSetting::~TfrmSetting() = default;

void TfrmSetting::FormShow()
{
    ui->edtShortcutName->setText(
        ReadIniString(QStringLiteral("Main"), shortcutKey(), ProductTitle(), CONFIG_INI));
    ui->edtBackupCopyFolder->setText(ReadIniString(QStringLiteral("Main"), backupCopyKey(), QString(), CONFIG_INI));
    InitSetting();
}

void TfrmSetting::InitSetting()
{
    // The leading :: calls the global function that loads AppState::Setting, not this method. If
    // loading fails, the boxes and the entry window stay as they are.
    if (!::InitSetting()) return;
    showSetting();
    const TSetting& s = AppState::Setting;
    // Needed although showSetting fills the row box: setText emits no signal when the text is
    // unchanged, and then the entry window would not be told.
    applyLineRows(s.SgAddRows);
    applyDecimalDigits(s.DecimalDigits);
}

void TfrmSetting::showSetting()
{
    const TSetting& s = AppState::Setting;
    ui->edtTitle->setText(s.Title);
    ui->edtLabel->setText(s.sLabel);
    ui->mmRemark->setPlainText(s.Remark);
    ui->edtTopMargin->setText(QString::number(s.TopMargin));
    ui->edtLeftMargin->setText(QString::number(s.LeftMargin));
    ui->edtSgAddRows->setText(QString::number(s.SgAddRows));
    ui->udSgAddRows->setPosition(s.SgAddRows);
    SetComboBox(ui->cbbDecimalDigits, QString::number(s.DecimalDigits));
    ui->edtMoneySymbols->setText(s.MoneySymbols);
    ui->chkShowSgProduct->setChecked(s.ShowSgProduct);
}

void TfrmSetting::edtSgAddRowsChange()
{
    // While the box holds no usable count the entry window keeps its rows.
    int rows = 0;
    if (!validLineRows(ui->edtSgAddRows->text(), rows)) return;
    // Keeps the up-down control in step with a typed count, so its next click goes on from there.
    ui->udSgAddRows->setPosition(rows);
    applyLineRows(rows);
}

void TfrmSetting::edtShortcutNameChange()
{
    // Stored at once; an empty name would leave the shortcut without a name.
    QString name = ui->edtShortcutName->text().trimmed();
    if (name.isEmpty()) name = ProductTitle();
    WriteIniString(QStringLiteral("Main"), shortcutKey(), name, CONFIG_INI);
}

void TfrmSetting::btnResetShortcutNameClick()
{
    ui->edtShortcutName->setText(ProductTitle());
    edtShortcutNameChange(); // also when the box already held the title
}

void TfrmSetting::btnCreateShortcutClick()
{
    CreateDesktopShortcut();
}

void TfrmSetting::btnSaveClick()
{
    int rows = 0;
    if (!validLineRows(ui->edtSgAddRows->text(), rows)) {
        ShowHint(
            QStringLiteral("明细录入控件行数必须是 %1 到 %2 之间的整数").arg(MinLineRows).arg(MaxLineRows));
        ui->edtSgAddRows->setFocus();
        return;
    }
    // A second place for the backups: a whole path, or none.
    const QString copyFolder = QDir::cleanPath(ui->edtBackupCopyFolder->text().trimmed());
    if (!ui->edtBackupCopyFolder->text().trimmed().isEmpty() && !QDir::isAbsolutePath(copyFolder)) {
        ShowHint(QStringLiteral("备份副本目录要写完整的路径（以 / 开头），或者留空"));
        ui->edtBackupCopyFolder->setFocus();
        return;
    }
    TSetting& s = AppState::Setting;
    s.Title = ui->edtTitle->text().trimmed();
    s.sLabel = ui->edtLabel->text().trimmed();
    s.Remark = ui->mmRemark->toPlainText().trimmed();
    // A margin that is not a whole number (1.5, a lone minus sign) counts as 0.
    s.TopMargin = 0;
    wholeNumber(ui->edtTopMargin->text(), s.TopMargin);
    s.LeftMargin = 0;
    wholeNumber(ui->edtLeftMargin->text(), s.LeftMargin);
    s.SgAddRows = rows;
    s.DecimalDigits = ui->cbbDecimalDigits->currentText().toInt();
    s.MoneySymbols = ui->edtMoneySymbols->text();
    s.ShowSgProduct = ui->chkShowSgProduct->isChecked();

    applyLineRows(s.SgAddRows);
    applyDecimalDigits(s.DecimalDigits);

    const QString chosenCopy = ui->edtBackupCopyFolder->text().trimmed().isEmpty() ? QString() : copyFolder;
    ui->edtBackupCopyFolder->setText(chosenCopy);
    const bool copyStored = WriteIniString(QStringLiteral("Main"), backupCopyKey(), chosenCopy, CONFIG_INI);
    const QString outcome = SaveSetting(s) && copyStored ? QStringLiteral("提示: 保存成功 ")
                                                         : QStringLiteral("提示: 保存失败 ");
    ui->lblMsg->setText(outcome + TimeText(Now().time()));
}

QString TfrmSetting::calibrationTemplate()
{
    // The sheet shows what a receipt printed now would: the stored offsets, not unsaved ones.
    const TSetting& s = AppState::Setting;
    int top = 0, left = 0;
    if (!wholeNumber(ui->edtTopMargin->text(), top) || !wholeNumber(ui->edtLeftMargin->text(), left) ||
        top != s.TopMargin || left != s.LeftMargin) {
        ShowHint(QStringLiteral("打印偏移量改过但还没有保存：请先点【保存】，校准页按保存后的偏移量打印"));
        return {};
    }
    return TemplateToPrint();
}

void TfrmSetting::btnPrintCalibrationClick()
{
    const QString path = calibrationTemplate();
    if (!path.isEmpty()) showSavedOffsets(PrintCalibrationSheet(path, this));
}

void TfrmSetting::btnCalibrateClick()
{
    const QString path = calibrationTemplate();
    if (!path.isEmpty()) showSavedOffsets(EnterCalibrationMeasurements(path, this));
}

void TfrmSetting::showSavedOffsets(const std::optional<PrintOffsets>& saved)
{
    if (!saved) return;
    ui->edtTopMargin->setText(QString::number(saved->top));
    ui->edtLeftMargin->setText(QString::number(saved->left));
    ui->lblMsg->setText(QStringLiteral("提示: 打印偏移量已保存 ") + TimeText(Now().time()));
}

void TfrmSetting::btnChangeDBKeyClick()
{
    // The checks run from who may do it, to whether there is a local key at all, to the user's
    // consent; nothing is changed before the last one.
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能更换数据库密钥"));
        return;
    }
    // A PostgreSQL server or an unencrypted file has no local key, so there is nothing to replace.
    if (UsingPostgres() || AppState::DBPwdEmpty) {
        ShowHint(UsingPostgres() ? QStringLiteral("使用 PostgreSQL 服务器时，数据库不在本机，没有本机的数据库密钥")
                                 : QStringLiteral("数据库文件没有加密（DBPwdEmpty），没有密钥可换"));
        return;
    }
    if (!ShowConfirm(QStringLiteral("将为数据库文件换一个新的随机密钥，新密钥保存在 Data/Config.ini 的 DBKey 中；"
                                    "旧密钥也留在那里（DBKeyOld），以前的备份仍能恢复。\r\r"
                                    "选【是(Y)】继续，选【否(N)】取消操作")))
        return;
    try {
        // Lives only inside the try block, so it is gone before either message box below appears,
        // also when an exception is thrown.
        const BusyCursor busy;
        ChangeDatabaseKeyCommand();
    } catch (const DatabaseError& e) {
        // The return after this message keeps a failed change from reaching the success text,
        // which asks the user to copy the new key.
        ShowError(QStringLiteral("数据库密钥没有更换：%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    ShowDone(QStringLiteral("数据库密钥已更换。\r\r请把 Data/Config.ini 中 [Main] 的 DBKey 一行抄下或复制到 U 盘，"
                            "与电脑分开保存：电脑坏了时，没有它就打不开数据库和备份。"));
}

void TfrmSetting::btnBackupCopyFolderClick()
{
    const QString current = ui->edtBackupCopyFolder->text().trimmed();
    const QString chosen = GetExistingDirectory(this, QStringLiteral("选择备份副本目录"),
                                                current.isEmpty() ? QDir::homePath() : current);
    if (!chosen.isEmpty()) ui->edtBackupCopyFolder->setText(QDir::toNativeSeparators(chosen));
}
