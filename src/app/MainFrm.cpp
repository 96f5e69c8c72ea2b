#include "app/MainFrm.h"

#include "windows/designer/DesignerFrm.h"

#include "app/AutoBackup.h"
#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "app/StartupCheck.h"
#include "widgets/WindowRegistry.h"
#include "app/Windows.h"
#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/Backup.h"
#include "windows/history/ListFrm.h"
#include "core/db/IniHelper.h"
#include "core/receipts/MyHelper.h"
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
#include <QMenuBar>
#include <QNetworkInterface>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Registry keys of the lookup lists behind the tags of "基础资料".
QString baseDataKey(int tag)
{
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
    default: return {};
    }
}

QString setting(const char* key, const QString& def)
{
    return ReadIniString(QStringLiteral("Main"), QString::fromLatin1(key), def, CONFIG_INI);
}
} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(WindowCaption());
    RegisterWindows();
    WindowRegistry::setOwner(this);

    // 1.
    AppState::ShowSgProduct = ReadIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), true, CONFIG_INI);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheetList = new QWidget;
    TabSheetList->setObjectName(QStringLiteral("TabSheetList"));
    TabSheetEdit = new QWidget;
    TabSheetEdit->setObjectName(QStringLiteral("TabSheetEdit"));
    for (QWidget* page : {TabSheetList, TabSheetEdit}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
    }
    PageControl1->addTab(TabSheetList, QStringLiteral("历史记录"));
    PageControl1->addTab(TabSheetEdit, QStringLiteral("新增单据"));
    setCentralWidget(PageControl1);

    // 2. (inside the menu) 3.-4. the embedded windows, 5. history in front.
    buildMenu();
    embed(TabSheetEdit, QStringLiteral("frmEdit"));
    embed(TabSheetList, QStringLiteral("frmList"));
    PageControl1->setCurrentWidget(TabSheetList);
    // 6.-7.
    BuildTemplateMenu();
    buildStatusBar();
    m_backup = new TAutoBackup(this);
    auto* backupPanel = new QLabel(statusBar());
    backupPanel->setObjectName(QStringLiteral("StatusPanelBackup"));
    statusBar()->addPermanentWidget(backupPanel);
    connect(m_backup, &TAutoBackup::statusChanged, backupPanel, &QLabel::setText);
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
}

void TfrmMain::embed(QWidget* page, const QString& key)
{
    QWidget* w = WindowRegistry::instance(key);
    if (!w) return;
    w->setParent(page);
    w->setWindowFlags(Qt::Widget);
    page->layout()->addWidget(w);
    w->setVisible(true);
}

QAction* TfrmMain::addCommand(QMenu* menu, const QString& caption, const QString& name, int tag,
                              void (TfrmMain::*handler)(int), const QString& windowKey)
{
    QAction* a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    connect(a, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
    // A window that comes with a later release keeps its entry, disabled.
    if (!windowKey.isEmpty()) a->setEnabled(WindowRegistry::has(windowKey));
    return a;
}

void TfrmMain::buildMenu()
{
    QMenuBar* mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));

    QMenu* mniSystem = mm1->addMenu(QStringLiteral("系统设置"));
    mniSystem->menuAction()->setObjectName(QStringLiteral("mniSystem"));
    QAction* users = addCommand(mniSystem, QStringLiteral("用户管理"), QStringLiteral("mniUserManager"), 1,
                                &TfrmMain::mniSystemClick, QStringLiteral("frmUser"));
    users->setVisible(IsSuperAdmin(AppState::CurrentUser));
    if (!IsSuperAdmin(AppState::CurrentUser)) users->setEnabled(false);
    addCommand(mniSystem, QStringLiteral("修改密码"), QStringLiteral("N1"), 2, &TfrmMain::mniSystemClick,
               QStringLiteral("frmEditPassword"));
    addCommand(mniSystem, QStringLiteral("打开备份目录"), QStringLiteral("mniOpenBackupFolder"), 3,
               &TfrmMain::mniSystemClick);
    QAction* restore = addCommand(mniSystem, QStringLiteral("从备份恢复…"), QStringLiteral("mniRestoreBackup"), 4,
                                  &TfrmMain::mniSystemClick);
    restore->setVisible(IsSuperAdmin(AppState::CurrentUser));

    addCommand(nullptr, QStringLiteral("系统设置"), QStringLiteral("mniPrintSetting"), 1, &TfrmMain::mniMainClick,
               mainKey(1));
    addCommand(nullptr, QStringLiteral("改变界面文字"), QStringLiteral("mniTranslate"), 2, &TfrmMain::mniMainClick,
               mainKey(2));
    addCommand(nullptr, QStringLiteral("设置Logo"), QStringLiteral("miLogo"), 3, &TfrmMain::mniMainClick, mainKey(3));
    addCommand(nullptr, QStringLiteral("设置二维码"), QStringLiteral("miQRCode"), 4, &TfrmMain::mniMainClick,
               mainKey(4));
    addCommand(nullptr, QStringLiteral("单据编号"), QStringLiteral("mniReceiptNO"), 5, &TfrmMain::mniMainClick,
               mainKey(5));
    addCommand(nullptr, QStringLiteral("单据状态"), QStringLiteral("N9"), 6, &TfrmMain::mniMainClick, mainKey(6));

    QMenu* N4 = mm1->addMenu(QStringLiteral("模板管理"));
    N4->menuAction()->setObjectName(QStringLiteral("N4"));
    mniTemplate = N4->addMenu(QStringLiteral("切换当前模板"));
    mniTemplate->setObjectName(QStringLiteral("mniTemplate"));
    mniTemplate->menuAction()->setObjectName(QStringLiteral("mniTemplate"));
    m_templateGroup = new QActionGroup(this);
    m_templateGroup->setExclusive(true);
    connect(m_templateGroup, &QActionGroup::triggered, this, &TfrmMain::mniTemplateClick);
    addCommand(N4, QStringLiteral("修改当前模板"), QStringLiteral("N5"), 7, &TfrmMain::mniMainClick);
    addCommand(N4, QStringLiteral("刷新模板列表"), QStringLiteral("N6"), 8, &TfrmMain::mniMainClick);
    addCommand(N4, QStringLiteral("打开模板目录"), QStringLiteral("N7"), 9, &TfrmMain::mniMainClick);

    QMenu* mniBaseData = mm1->addMenu(QStringLiteral("基础资料"));
    mniBaseData->menuAction()->setObjectName(QStringLiteral("mniBaseData"));
    const struct
    {
        const char16_t* caption;
        const char* name;
        int tag;
    } lists[] = {{u"学校信息", "mniSchool", 1},     {u"班级信息", "mniGrade", 2},      {nullptr, nullptr, 0},
                 {u"上课内容", "mniMajor", 3},      {u"上课老师", "mniTeacher", 4},    {u"上课时间", "mniN8", 5},
                 {u"上课地点", "mniN9", 6},         {nullptr, nullptr, 0},             {u"收款方式", "mniPayType", 7},
                 {u"会计", "mniAccountant", 8},     {u"出纳", "mniCashieer", 10},      {u"备注", "mniRemark", 11}};
    for (const auto& l : lists) {
        if (!l.caption) {
            mniBaseData->addSeparator();
            continue;
        }
        addCommand(mniBaseData, QString::fromUtf16(l.caption), QString::fromLatin1(l.name), l.tag,
                   &TfrmMain::mniBaseDataClick, baseDataKey(l.tag));
    }

    // A divider drawn as an entry; choosing it does nothing.
    addCommand(nullptr, QStringLiteral("|"), QStringLiteral("N3"), 0, &TfrmMain::mniMainClick);
    addCommand(nullptr, QStringLiteral("学生信息"), QStringLiteral("mniStudent"), 10, &TfrmMain::mniMainClick,
               mainKey(10));
    addCommand(nullptr, QStringLiteral("折扣设置"), QStringLiteral("N8"), 11, &TfrmMain::mniMainClick, mainKey(11));
    addCommand(nullptr, QStringLiteral("收费项目"), QStringLiteral("mniProduct"), 12, &TfrmMain::mniMainClick,
               mainKey(12));
    addCommand(nullptr, QStringLiteral("单据统计"), QStringLiteral("mniStat"), 13, &TfrmMain::mniMainClick,
               mainKey(13));
    QAction* N2 = mm1->addAction(QStringLiteral("|"));
    N2->setObjectName(QStringLiteral("N2"));

    QMenu* mniHelper = mm1->addMenu(QStringLiteral("帮助"));
    mniHelper->menuAction()->setObjectName(QStringLiteral("mniHelper"));
    addCommand(mniHelper, QStringLiteral("使用帮助"), QStringLiteral("mniHelp"), 2, &TfrmMain::mniHelperClick);
    QAction* N10 = mniHelper->addAction(QStringLiteral("单据回收站"));
    N10->setObjectName(QStringLiteral("N10"));
    N10->setEnabled(WindowRegistry::has(QStringLiteral("frmDeleted")));
    connect(N10, &QAction::triggered, this, &TfrmMain::N10Click);
    mniHelper->addSeparator();
    addCommand(mniHelper, QStringLiteral("官方网站"), QStringLiteral("mniHomePage"), 3, &TfrmMain::mniHelperClick);
    addCommand(mniHelper, QStringLiteral("联系QQ客服"), QStringLiteral("mniContactQQ"), 4, &TfrmMain::mniHelperClick);
    addCommand(mniHelper, QStringLiteral("联系旺旺客服"), QStringLiteral("mniContactWangWang"), 5,
               &TfrmMain::mniHelperClick);
    addCommand(nullptr, QStringLiteral("计算器"), QStringLiteral("mnimniCalculator"), 10, &TfrmMain::mniHelperClick);
}

void TfrmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setToolTip(QStringLiteral("双击打开程序目录"));
    bar->setSizeGripEnabled(false);
    const TUser& u = AppState::CurrentUser;
    const QString texts[] = {
        QStringLiteral("当前用户: ") + u.Realname + QStringLiteral(" [ ") + u.Power + QStringLiteral(" ]"),
        QStringLiteral("本机 IP: ") + LocalIPv4(), QStringLiteral("数据库: 单机版"),
        QStringLiteral("程序目录: ") + QDir::toNativeSeparators(ProgramDir())};
    const int widths[] = {300, 200, 200, 1000};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(texts[i], bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setToolTip(bar->toolTip());
        if (i < 3)
            panel->setFixedWidth(widths[i]);
        else
            panel->setMinimumWidth(0);
        panel->installEventFilter(this);
        bar->addWidget(panel, i == 3 ? 1 : 0);
    }
    bar->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == statusBar() || (watched->parent() == statusBar() && qobject_cast<QLabel*>(watched)))) {
        OpenWithShell(ProgramDir());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::BuildTemplateMenu()
{
    for (QAction* a : m_templateGroup->actions()) {
        m_templateGroup->removeAction(a);
        delete a;
    }
    const TemplateList list = BuildTemplateList();
    m_templates = list.names;
    for (int i = 0; i < list.names.size(); ++i) {
        QAction* item = mniTemplate->addAction(list.names.at(i));
        item->setObjectName(QStringLiteral("mniTemplate%1").arg(i));
        item->setCheckable(true);
        item->setData(i);
        item->setChecked(i == list.current);
        m_templateGroup->addAction(item);
    }
}

void TfrmMain::mniTemplateClick(QAction* item)
{
    item->setChecked(true);
    const int index = item->data().toInt();
    SetCurrentTemplate(index, m_templates.value(index));
}

void TfrmMain::openWindow(const QString& key)
{
    if (!key.isEmpty()) WindowRegistry::show(key);
}

void TfrmMain::mniSystemClick(int tag)
{
    switch (tag) {
    case 1:
        // The entry is hidden from everyone else; the right is checked here as well.
        if (IsSuperAdmin(AppState::CurrentUser)) openWindow(QStringLiteral("frmUser"));
        break;
    case 2: openWindow(QStringLiteral("frmEditPassword")); break;
    case 3:
        if (QDir(BackupFolder()).exists())
            OpenWithShell(BackupFolder());
        else
            ShowHint(QStringLiteral("尚未备份，目录不存在！"));
        break;
    case 4: restoreFromBackup(); break;
    default: break;
    }
}

void TfrmMain::mniMainClick(int tag)
{
    switch (tag) {
    case 7: editCurrentTemplate(); break;
    case 8: BuildTemplateMenu(); break;
    case 9: openTemplateFolder(); break;
    default: openWindow(mainKey(tag)); break;
    }
}

void TfrmMain::mniBaseDataClick(int tag) { openWindow(baseDataKey(tag)); }

void TfrmMain::mniHelperClick(int tag)
{
    switch (tag) {
    case 2: OpenWebPage(HelpUrl()); break;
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

void TfrmMain::editCurrentTemplate()
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能修改模板"));
        return;
    }
    if (m_templates.isEmpty()) {
        ShowHint(QStringLiteral("模板目录中没有模板文件"));
        return;
    }
    // The file printing uses: the template checked in the menu, by name.
    const QString path = CurrentTemplatePath();
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("找不到当前模板文件：%1，请在【模板管理】中刷新模板列表并重新选择模板").arg(path));
        return;
    }
    DesignTemplate(path, this);
}

void TfrmMain::openTemplateFolder()
{
    if (QDir(TemplateFolder()).exists()) OpenWithShell(TemplateFolder());
}

QString TfrmMain::HelpUrl() { return setting("HelpUrl", QStringLiteral("https://www.tallyfern.cn/help")); }
QString TfrmMain::HomePageUrl() { return setting("HomePageUrl", QStringLiteral("https://www.tallyfern.cn")); }
QString TfrmMain::QQUrl() { return setting("QQUrl", QStringLiteral("https://www.tallyfern.cn/support/qq")); }
QString TfrmMain::WangWangUrl()
{
    return setting("WangWangUrl", QStringLiteral("https://www.tallyfern.cn/support/wangwang"));
}

QString TfrmMain::BackupFolder() { return ::BackupFolder(); }

void TfrmMain::startAutoBackup() { m_backup->start(); }

void TfrmMain::restoreFromBackup()
{
    if (!IsSuperAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有超级管理员可以从备份恢复数据"));
        return;
    }
    const QString path = ChooseBackupFile(this);
    if (path.isEmpty()) return;
    // A backup being written must not meet the file being replaced.
    m_backup->waitForIdle();
    const QByteArray key = AppState::DBPwdEmpty ? QByteArray() : DatabaseKey().toUtf8();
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
        restored = RestoreBackup(path, &error);
    }
    if (!restored) {
        ShowError(error);
        return;
    }
    if (auto* list = qobject_cast<TfrmList*>(WindowRegistry::existing(QStringLiteral("frmList"))))
        list->BindReceiptMain();
    ShowDone(QStringLiteral("已从备份恢复，共 %1 张收据").arg(receipts));
}

QString TfrmMain::LocalIPv4()
{
    // The first running, non-loopback interface's IPv4 address; loopback when there is none.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : nic.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}
