#include "app/Windows.h"

#include "widgets/WindowRegistry.h"
#include "windows/masterdata/BaseDataFrm.h"
#include "windows/masterdata/DeveloperFrm.h"
#include "windows/masterdata/ProductFrm.h"
#include "windows/masterdata/StudentFrm.h"
#include "windows/history/AuditFrm.h"
#include "windows/history/ClosingFrm.h"
#include "windows/history/LogFrm.h"
#include "windows/history/DeletedFrm.h"
#include "windows/history/ListFrm.h"
#include "windows/history/StatFrm.h"
#include "windows/history/VerifyFrm.h"
#include "windows/receipts/EditFrm.h"
#include "windows/receipts/ReceiptNoFrm.h"
#include "windows/settings/LogoFrm.h"
#include "windows/settings/QRCodeFrm.h"
#include "windows/settings/SettingFrm.h"
#include "windows/settings/TranslateFrm.h"
#include "windows/users/EditPasswordFrm.h"
#include "windows/users/UserFrm.h"

// Each window registers under the key the main menu opens it by; a menu entry
// whose window is not registered stays disabled.
void RegisterWindows()
{
    static bool done = false;
    if (done) return;
    done = true;
    RegisterBaseDataWindows();
    WindowRegistry::registerWindow(QStringLiteral("frmDeveloper"),
                                   [](QWidget* owner) { return new TfrmDeveloper(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmUser"), [](QWidget* owner) { return new TfrmUser(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmEditPassword"),
                                   [](QWidget* owner) { return new TfrmEditPassword(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmTranslate"), [](QWidget* owner) { return new TfrmTranslate(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmList"), [](QWidget* owner) { return new TfrmList(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmDeleted"), [](QWidget* owner) { return new TfrmDeleted(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmAudit"), [](QWidget* owner) { return new TfrmAudit(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmReceiptLog"),
                                   [](QWidget* owner) { return new TfrmReceiptLog(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmVerify"), [](QWidget* owner) { return new TfrmVerify(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmReceiptNo"),
                                   [](QWidget* owner) { return new TfrmReceiptNo(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmEdit"),
                                   [](QWidget* owner) { return new TfrmEdit(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmSetting"),
                                   [](QWidget* owner) { return new TfrmSetting(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmStudent"), [](QWidget* owner) { return new TfrmStudent(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmProduct"), [](QWidget* owner) { return new TfrmProduct(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmStat"), [](QWidget* owner) { return new TfrmStat(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmClosing"), [](QWidget* owner) { return new TfrmClosing(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmLogo"), [](QWidget* owner) { return new TfrmLogo(owner); });
    WindowRegistry::registerWindow(QStringLiteral("frmQRCode"), [](QWidget* owner) { return new TfrmQRCode(owner); });
}
