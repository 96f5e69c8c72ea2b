#include "app/MainFrm.h"
#include "core/db/PgStore.h"

#include "windows/designer/DesignerFrm.h"

#include "app/AutoBackup.h"
#include "widgets/BusyCursor.h"
#include "widgets/GuideHelp.h"
#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "app/StartupCheck.h"
#include "widgets/WindowRegistry.h"
#include "app/Windows.h"
#include "core/db/DbConnection.h"
#include "core/base/AppContext.h"
#include "core/db/Backup.h"
#include "core/db/DamageWatch.h"
#include "core/history/ReceiptsChanged.h"
#include "windows/receipts/EditFrm.h"
#include "core/base/IniHelper.h"
#include "core/settings/TemplateList.h"
#include "widgets/ApplyTranslate.h"
#include "core/users/Accounts.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QDir>
#include <QEvent>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QStatusBar>

#include "ui_MainFrm.h"

namespace {
// Registry keys of the lookup lists behind the tags of "基础资料".
QString baseDataKey(int tag)
{
    // These tags must match those given in connectMenu. An unknown tag, such as the unused 9,
    // yields an empty key, and openWindow ignores that.
    switch (tag) {
    case 1: return QStringLiteral("BaseData:tb_School");
    case 2: return QStringLiteral("BaseData:tb_Grade");
    case 3: return QStringLiteral("BaseData:tb_Major");
    case 4: return QStringLiteral("BaseData:tb_Teacher");
    case 5: return QStringLiteral("BaseData:tb_Classtime");
    case 6: return QStringLiteral("BaseData:tb_Classroom");
    case 7: return QStringLiteral("BaseData:tb_Paytype");
    case 8: return QStringLiteral("BaseData:tb_Accountant");
    case 10: return QStringLiteral("BaseData:tb_Cashier");
    case 11: return QStringLiteral("BaseData:tb_Remark");
    default: return {};
    }
}

QString mainKey(int tag)
{
    switch (tag) {
    case 1: return QStringLiteral("frmSetting");
    case 2: return QStringLiteral("frmTranslate");
    case 3: return QStringLiteral("frmLogo");
    case 4: return QStringLiteral("frmQRCode");
    case 5: return QStringLiteral("frmReceiptNo");
    case 6: return QStringLiteral("BaseData:tb_Status");
    case 10: return QStringLiteral("frmStudent");
    case 11: return QStringLiteral("BaseData:tb_Discount");
    case 12: return QStringLiteral("frmProduct");
    case 13: return QStringLiteral("frmStat");
    case 14: return QStringLiteral("frmVerify");
    case 15: return QStringLiteral("frmClosing");
    default: return {};
    }
}

// Looks the key up in the Main section of CONFIG_INI and hands over def as the fallback, so an
// installation can replace a built-in web address.
QString setting(const char* key, const QString& def)
{
    return ReadIniString(QStringLiteral("Main"), QString::fromLatin1(key), def, CONFIG_INI);
}
} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::frmMain>())
{
    ui->setupUi(this);
    setWindowTitle(WindowCaption());
    RegisterWindows();
    WindowRegistry::setOwner(this);

    // 1.
    AppState::ShowSgProduct = ReadIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), true, CONFIG_INI);

    // 2. (inside the menu) 3.-4. the embedded windows, 5. history in front.
    connectMenu();
    embed(ui->TabSheetEdit, QStringLiteral("frmEdit"));
    embed(ui->TabSheetList, QStringLiteral("frmList"));
    if (auto* entry = WindowRegistry::get<TfrmEdit>(QStringLiteral("frmEdit")))
        connect(entry, &TfrmEdit::editModeChanged, this, [this](bool editing) {
            ui->mniReceiptNO->setEnabled(!editing && WindowRegistry::has(QStringLiteral("frmReceiptNo")));
        });
    ui->PageControl1->setCurrentWidget(ui->TabSheetList);
    // 6.-7.
    BuildTemplateMenu();
    buildStatusBar();
    m_backup = new TAutoBackup(this);
    auto* backupPanel = new QLabel(statusBar());
    backupPanel->setObjectName(QStringLiteral("StatusPanelBackup"));
    statusBar()->addPermanentWidget(backupPanel);
    connect(m_backup, &TAutoBackup::statusChanged, backupPanel, [this, backupPanel](const QString& text) {
        backupPanel->setText(text);
        backupPanel->setToolTip(m_backup->statusDetails());
    });
    // Found on any thread (a query, the background check): shown here, once.
    SetDamageHandler([this](const QString& engineText) {
        QMetaObject::invokeMethod(
            this, [this, engineText] { damageFound(engineText); }, Qt::QueuedConnection);
    });
    connect(m_backup, &TAutoBackup::failedFirstTime, this, [this](const QString& error) {
        // Said once, without stopping the front desk: a box that does not block.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"),
                                    QStringLiteral("自动备份失败，请检查备份目录：\r") + BackupFolder() +
                                        QStringLiteral("\r\r") + error,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        if (!Messages::testMode()) box->show();
        else box->deleteLater();
    });
    // 8.
    ApplyTranslate(this);
    // F1 in either tab opens the guide at that tab's section.
    InstallGuideKey(this);
}

TfrmMain::~TfrmMain() { SetDamageHandler(nullptr); }

QTabWidget* TfrmMain::pageControl() const { return ui->PageControl1; }

// Turns a registered window into the content of a tab page. The page must already have a layout;
// if the registry returns no window, the page is left as it is.
void TfrmMain::embed(QWidget* page, const QString& key)
{
    QWidget* w = WindowRegistry::instance(key);
    if (!w) return;
    w->setParent(page);
    w->setWindowFlags(Qt::Widget);
    page->layout()->addWidget(w);
    // Changing the parent and the window flags hides a widget, so it has to be made visible last.
    w->setVisible(true);
}

// Connects an entry to its handler with the tag captured by value, so the table in connectMenu may
// go out of scope afterwards. An empty windowKey means the entry does not depend on a window and
// keeps its enabled state.
void TfrmMain::addCommand(QAction* a, int tag, void (TfrmMain::*handler)(int), const QString& windowKey)
{
    a->setData(tag);
    connect(a, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
    // A window that comes with a later release keeps its entry, disabled.
    if (!windowKey.isEmpty()) a->setEnabled(WindowRegistry::has(windowKey));
}

void TfrmMain::connectMenu()
{
    // The menu bar lists a menu by its own entry, which carries the menu's name.
    for (QMenu* menu : {ui->mniSystem, ui->N4, ui->mniTemplate, ui->mniBaseData, ui->mniStatMenu, ui->mniHelper})
        menu->menuAction()->setObjectName(menu->objectName());

    const struct
    {
        QAction* action;
        int tag;
        void (TfrmMain::*handler)(int);
        QString windowKey;
    } commands[] = {
        {ui->mniUserManager, 1, &TfrmMain::mniSystemClick, QStringLiteral("frmUser")},
        {ui->N1, 2, &TfrmMain::mniSystemClick, QStringLiteral("frmEditPassword")},
        {ui->mniOpenBackupFolder, 3, &TfrmMain::mniSystemClick, {}},
        {ui->mniRestoreBackup, 4, &TfrmMain::mniSystemClick, {}},
        {ui->mniNumberAudit, 5, &TfrmMain::mniSystemClick, QStringLiteral("frmAudit")},
        {ui->mniReceiptLog, 6, &TfrmMain::mniSystemClick, QStringLiteral("frmReceiptLog")},
        {ui->mniPrintSetting, 1, &TfrmMain::mniMainClick, mainKey(1)},
        {ui->mniTranslate, 2, &TfrmMain::mniMainClick, mainKey(2)},
        {ui->miLogo, 3, &TfrmMain::mniMainClick, mainKey(3)},
        {ui->miQRCode, 4, &TfrmMain::mniMainClick, mainKey(4)},
        {ui->mniReceiptNO, 5, &TfrmMain::mniMainClick, mainKey(5)},
        {ui->N9, 6, &TfrmMain::mniMainClick, mainKey(6)},
        {ui->N5, 7, &TfrmMain::mniMainClick, {}},
        {ui->N6, 8, &TfrmMain::mniMainClick, {}},
        {ui->N7, 9, &TfrmMain::mniMainClick, {}},
        {ui->mniSchool, 1, &TfrmMain::mniBaseDataClick, baseDataKey(1)},
        {ui->mniGrade, 2, &TfrmMain::mniBaseDataClick, baseDataKey(2)},
        {ui->mniMajor, 3, &TfrmMain::mniBaseDataClick, baseDataKey(3)},
        {ui->mniTeacher, 4, &TfrmMain::mniBaseDataClick, baseDataKey(4)},
        {ui->mniN8, 5, &TfrmMain::mniBaseDataClick, baseDataKey(5)},
        {ui->mniN9, 6, &TfrmMain::mniBaseDataClick, baseDataKey(6)},
        {ui->mniPayType, 7, &TfrmMain::mniBaseDataClick, baseDataKey(7)},
        {ui->mniAccountant, 8, &TfrmMain::mniBaseDataClick, baseDataKey(8)},
        {ui->mniCashieer, 10, &TfrmMain::mniBaseDataClick, baseDataKey(10)},
        {ui->mniRemark, 11, &TfrmMain::mniBaseDataClick, baseDataKey(11)},
        // A divider drawn as an entry; choosing it does nothing.
        {ui->N3, 0, &TfrmMain::mniMainClick, {}},
        {ui->mniStudent, 10, &TfrmMain::mniMainClick, mainKey(10)},
        {ui->N8, 11, &TfrmMain::mniMainClick, mainKey(11)},
        {ui->mniProduct, 12, &TfrmMain::mniMainClick, mainKey(12)},
        {ui->mniStat, 13, &TfrmMain::mniMainClick, mainKey(13)},
        {ui->mniClosing, 15, &TfrmMain::mniMainClick, mainKey(15)},
        {ui->mniVerify, 14, &TfrmMain::mniMainClick, mainKey(14)},
        {ui->mniHelp, 2, &TfrmMain::mniHelperClick, {}},
        {ui->mniHomePage, 3, &TfrmMain::mniHelperClick, {}},
        {ui->mniContactQQ, 4, &TfrmMain::mniHelperClick, {}},
        {ui->mniContactWangWang, 5, &TfrmMain::mniHelperClick, {}},
        {ui->mnimniCalculator, 10, &TfrmMain::mniHelperClick, {}},
    };
    for (const auto& c : commands)
        addCommand(c.action, c.tag, c.handler, c.windowKey);

    // User management and restoring a backup are for the super administrator only.
    const bool super = IsSuperAdmin(AppState::CurrentUser);
    ui->mniUserManager->setVisible(super);
    if (!super) ui->mniUserManager->setEnabled(false);
    ui->mniRestoreBackup->setVisible(super);
    // The numbering audit and the trail are for administrators.
    ui->mniNumberAudit->setVisible(IsAdmin(AppState::CurrentUser));
    ui->mniReceiptLog->setVisible(IsAdmin(AppState::CurrentUser));

    ui->N10->setEnabled(WindowRegistry::has(QStringLiteral("frmDeleted")));
    connect(ui->N10, &QAction::triggered, this, &TfrmMain::N10Click);

    m_templateGroup = new QActionGroup(this);
    m_templateGroup->setExclusive(true);
    connect(m_templateGroup, &QActionGroup::triggered, this, &TfrmMain::mniTemplateClick);
}

// Builds the four panels for user, address, database and program folder. The texts are taken once
// and are not refreshed later.
void TfrmMain::buildStatusBar()
{
    // The panels' texts are known only now; the bar itself comes from the .ui.
    QStatusBar* bar = ui->StatusBar1;
    const TUser& u = AppState::CurrentUser;
    const QString texts[] = {
        QStringLiteral("当前用户: ") + u.Realname + QStringLiteral(" [ ") + u.Power + QStringLiteral(" ]"),
        QStringLiteral("本机 IP: ") + LocalIPv4(), (UsingPostgres() ? QStringLiteral("数据库: ") + PgDescription(ReadPgSettings()) : QStringLiteral("数据库: 单机版")),
        QStringLiteral("程序目录: ") + QDir::toNativeSeparators(ProgramDir())};
    const int widths[] = {300, 200, 200, 1000};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(texts[i], bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setToolTip(bar->toolTip());
        // The first three panels are fixed at 300, 200 and 200 pixels; the fourth takes the
        // remaining width through its stretch factor of 1.
        if (i < 3)
            panel->setFixedWidth(widths[i]);
        else
            panel->setMinimumWidth(0);
        // A click on a label is delivered to the label first, so the filter is installed on each
        // panel as well as on the bar.
        panel->installEventFilter(this);
        bar->addWidget(panel, i == 3 ? 1 : 0);
    }
    bar->installEventFilter(this);
}

// A double click on the status bar or on a label directly inside it opens the program folder.
// Returning true ends the event there; everything else goes to the base class.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == statusBar() || (watched->parent() == statusBar() && qobject_cast<QLabel*>(watched)))) {
        OpenWithShell(ProgramDir());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Runs at start and again when the user refreshes the list. Only actions in the template group are
// deleted, so the other entries of mniTemplate stay.
void TfrmMain::BuildTemplateMenu()
{
    // actions() returns a list of its own, so removing actions from the group does not disturb the
    // loop.
    for (QAction* a : m_templateGroup->actions()) {
        m_templateGroup->removeAction(a);
        delete a;
    }
    const TemplateList list = BuildTemplateList();
    // Kept in step with the menu: the number stored in each action is its index in this list, and
    // mniTemplateClick uses it to find the name.
    m_templates = list.names;
    for (int i = 0; i < list.names.size(); ++i) {
        QAction* item = ui->mniTemplate->addAction(list.names.at(i));
        item->setObjectName(QStringLiteral("mniTemplate%1").arg(i));
        item->setCheckable(true);
        item->setData(i);
        // If list.current matches no index, no template is checked.
        item->setChecked(i == list.current);
        m_templateGroup->addAction(item);
    }
}

// The exclusive group has already moved the check mark to the clicked entry when this runs. A
// refusal must therefore put it back as well as leave the setting alone.
void TfrmMain::mniTemplateClick(QAction* item)
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能切换模板"));
        // The check mark stays on the template in use.
        const TemplateList list = BuildTemplateList();
        // The template in use is read afresh, and each action's stored index is compared with it.
        // With current = 2, only the third entry ends up checked.
        for (QAction* a : m_templateGroup->actions())
            a->setChecked(a->data().toInt() == list.current);
        return;
    }
    item->setChecked(true);
    const int index = item->data().toInt();
    // value() gives an empty name for an index outside the list, where at() would not tolerate it.
    SetCurrentTemplate(index, m_templates.value(index));
}

// The common end of the menu handlers. The empty key that baseDataKey and mainKey return for an
// unknown tag stops here.
void TfrmMain::openWindow(const QString& key)
{
    if (!key.isEmpty()) WindowRegistry::show(key);
}

// Handles the system menu. Someone without the right to manage users gets no message, whereas the
// audit and the trail explain who may open them.
void TfrmMain::mniSystemClick(int tag)
{
    switch (tag) {
    case 1:
        // The entry is hidden from everyone else; the right is checked here as well.
        if (IsSuperAdmin(AppState::CurrentUser)) openWindow(QStringLiteral("frmUser"));
        break;
    case 2: openWindow(QStringLiteral("frmEditPassword")); break;
    case 3:
        // The backup folder may not exist yet, for example before a first backup, so the user is
        // told instead of the shell being given a missing path.
        if (QDir(BackupFolder()).exists())
            OpenWithShell(BackupFolder());
        else
            ShowHint(QStringLiteral("尚未备份，目录不存在！"));
        break;
    case 4: restoreFromBackup(); break;
    case 5:
        if (IsAdmin(AppState::CurrentUser))
            openWindow(QStringLiteral("frmAudit"));
        else
            ShowHint(QStringLiteral("只有管理员才能查看单据号审计"));
        break;
    case 6:
        if (IsAdmin(AppState::CurrentUser))
            openWindow(QStringLiteral("frmReceiptLog"));
        else
            ShowHint(QStringLiteral("只有管理员才能查看操作记录"));
        break;
    default: break;
    }
}

void TfrmMain::mniMainClick(int tag)
{
    // The settings and the receipt's pictures (its QR code is often the school's
    // payment code) are for administrators.
    const struct
    {
        int tag;
        const char16_t* what;
    } adminOnly[] = {{1, u"修改系统设置"}, {3, u"设置Logo"}, {4, u"设置二维码"}};
    // The check runs ahead of the switch, so a refused tag opens nothing. For a non-administrator,
    // tag 3 shows the logo message and returns, while tag 2 matches no row and goes on to its
    // window.
    for (const auto& a : adminOnly)
        if (a.tag == tag && !IsAdmin(AppState::CurrentUser)) {
            ShowHint(QStringLiteral("只有管理员才能") + QString::fromUtf16(a.what));
            return;
        }
    switch (tag) {
    case 7: editCurrentTemplate(); break;
    case 8: BuildTemplateMenu(); break;
    case 9: openTemplateFolder(); break;
    // Every tag without an action of its own is treated as a window; an unknown one gives an empty
    // key and has no effect.
    default: openWindow(mainKey(tag)); break;
    }
}

void TfrmMain::mniBaseDataClick(int tag) { openWindow(baseDataKey(tag)); }

void TfrmMain::mniHelperClick(int tag)
{
    switch (tag) {
    case 2: OpenGuide(); break;
    case 3: OpenWebPage(HomePageUrl()); break;
    case 4: OpenWebPage(QQUrl()); break;
    case 5: OpenWebPage(WangWangUrl()); break;
    case 10:
        if (!StartCalculator())
            ShowHint(QStringLiteral("没有找到计算器程序，请先安装一个计算器（如 gnome-calculator）。"));
        break;
    default: break;
    }
}

void TfrmMain::N10Click() { openWindow(QStringLiteral("frmDeleted")); }

// Opens the designer after three checks, each with its own message: the user's right, a template
// list that is not empty, and a file that is really there.
void TfrmMain::editCurrentTemplate()
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能修改模板"));
        return;
    }
    // This is the list as the menu last read it, not the folder as it is now, which is why the
    // file itself is tested below.
    if (m_templates.isEmpty()) {
        ShowHint(QStringLiteral("模板目录中没有模板文件"));
        return;
    }
    // The file printing uses: the template checked in the menu, by name.
    const QString path = CurrentTemplatePath();
    // The file may have been renamed or deleted since the menu was built; the message points the
    // user to refreshing the list and choosing again.
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("找不到当前模板文件：%1，请在【模板管理】中刷新模板列表并重新选择模板").arg(path));
        return;
    }
    DesignTemplate(path, this);
}

void TfrmMain::openTemplateFolder()
{
    // A missing folder is passed over without a message.
    if (QDir(TemplateFolder()).exists()) OpenWithShell(TemplateFolder());
}

QString TfrmMain::HelpUrl() { return HelpAddress(); }
QString TfrmMain::HomePageUrl() { return setting("HomePageUrl", QStringLiteral("https://www.tallyfern.cn")); }
QString TfrmMain::QQUrl() { return setting("QQUrl", QStringLiteral("https://www.tallyfern.cn/support/qq")); }
QString TfrmMain::WangWangUrl()
{
    return setting("WangWangUrl", QStringLiteral("https://www.tallyfern.cn/support/wangwang"));
}

// The leading :: calls the free function; without it this member would call itself without end.
QString TfrmMain::BackupFolder() { return ::BackupFolder(); }

// Separate from the constructor, so the caller decides when the first backup may begin.
void TfrmMain::startAutoBackup() { m_backup->start(); }

void TfrmMain::restoreFromBackup()
{
    if (UsingPostgres()) {
        ShowHint(QStringLiteral("使用 PostgreSQL 服务器时，备份由管理员在服务器上制作"
                                "（tallyfern-admin backup --pg），并用 pg_restore 恢复。"));
        return;
    }
    if (!IsSuperAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有超级管理员可以从备份恢复数据"));
        return;
    }
    // No backup may start while the file is chosen, confirmed and replaced.
    m_backup->pause();
    const auto resume = qScopeGuard([this] { m_backup->resume(); });
    const QString path = ChooseBackupFile(this);
    if (path.isEmpty()) return;
    const auto backupKey = KeyForBackup(path);
    if (!backupKey) return;
    const QByteArray key = *backupKey;
    qint64 receipts = 0;
    QString error;
    bool usable;
    {
        const BusyCursor busy;
        usable = VerifyDatabaseFile(path, key, &receipts, &error);
    }
    if (!usable) {
        ShowError(QStringLiteral("所选备份不能恢复：") + error);
        return;
    }
    QDateTime made = BackupMoment(QFileInfo(path).fileName());
    if (!made.isValid()) made = QFileInfo(path).lastModified();
    if (!ShowConfirm(QStringLiteral("用以下备份替换当前数据库：\r%1\r\r备份时间：%2\r收据数量：%3\r\r"
                                    "替换前会先备份当前数据库。\r\r选【是(Y)】继续恢复，选【否(N)】取消操作")
                         .arg(QDir::toNativeSeparators(path), DateTimeText(made))
                         .arg(receipts)))
        return;
    bool restored;
    {
        const BusyCursor busy;
        restored = RestoreBackup(path, key, &error, receipts);
    }
    if (!restored) {
        ShowError(error);
        return;
    }
    ForgetDatabaseDamage();
    m_backup->refreshStatus();
    // What shows the database shows the restored one: the list, the number the entry tab offers.
    ReceiptsChanged::notify();
    if (auto* entry = qobject_cast<TfrmEdit*>(WindowRegistry::existing(QStringLiteral("frmEdit"))))
        entry->RefreshReceiptNo();
    ShowDone(QStringLiteral("已从备份恢复，共 %1 张收据").arg(receipts));
}

void TfrmMain::damageFound(const QString& engineText)
{
    const QString file = QDir::toNativeSeparators(DatabasePath());
    if (!IsSuperAdmin(AppState::CurrentUser)) {
        ShowError(QStringLiteral("数据库文件已损坏：\r%1\r\r程序读到了损坏的数据，继续使用可能看不到或存不进收据。"
                                 "请让超级管理员登录后选【系统设置】→【从备份恢复】。")
                      .arg(file),
                  engineText);
        return;
    }
    const int choice =
        ShowChoice(QStringLiteral("数据库文件已损坏"),
                   QStringLiteral("数据库文件已损坏：\r%1\r\r程序读到了损坏的数据，继续使用可能看不到或存不进收据。"
                                  "请选【从备份恢复】，用一个完好的备份替换它（替换前会保留当前文件）。")
                       .arg(file),
                   {QStringLiteral("从备份恢复…"), QStringLiteral("稍后")}, engineText);
    if (choice == 0) restoreFromBackup();
}

QString TfrmMain::LocalIPv4()
{
    // The first running, non-loopback interface's IPv4 address; loopback when there is none.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // Interfaces that are switched off or have no working link are skipped along with
        // loopback, as their addresses would not help anyone reach this machine.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        // An interface with only IPv6 addresses returns nothing here, and the search moves on to
        // the next one. With several suitable interfaces, the order Qt lists them in decides.
        for (const QNetworkAddressEntry& e : nic.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}
