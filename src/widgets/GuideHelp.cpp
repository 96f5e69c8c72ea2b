#include "widgets/GuideHelp.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/settings/Guide.h"
#include "widgets/Messages.h"
#include "widgets/Shell.h"

#include <QApplication>
#include <QDir>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

namespace {
struct Section
{
    const char* anchor;
    std::initializer_list<const char*> windows;
};

// One row a section of docs/guide/index.html; a window belongs to one section.
const Section kSections[] = {
    {"first-start", {"frmFirstStart"}},
    {"signin", {"frmLogin", "frmEditPassword"}},
    {"main-window", {"frmMain"}},
    {"entry", {"frmEdit"}},
    {"print", {"frmPreview"}},
    {"history", {"frmList"}},
    {"recycle-bin", {"frmDeleted"}},
    {"statistics", {"frmStat"}},
    {"students", {"frmStudent", "frmImportStudent"}},
    {"fee-items", {"frmProduct", "frmImportProduct"}},
    {"lookup-lists",
     {"frmBaseData", "frmSchool", "frmGrade", "frmMajor", "frmTeacher", "frmClasstime", "frmClassroom",
      "frmPaytype", "frmAccountant", "frmCashier", "frmRemark", "frmStatus", "frmDiscount"}},
    {"designer", {"frmDesigner"}},
    {"settings", {"frmSetting", "frmLogo", "frmQRCode"}},
    {"wordings", {"frmTranslate"}},
    {"numbering", {"frmReceiptNo"}},
    {"calibration", {"frmCalibrate"}},
    {"users", {"frmUser"}},
    {"audit", {"frmAudit"}},
    {"receipt-log", {"frmReceiptLog"}},
    {"verify", {"frmVerify"}},
    {"support", {"frmDeveloper"}},
};
} // namespace

QString GuideAnchor(const QString& windowName)
{
    for (const Section& s : kSections)
        for (const char* w : s.windows)
            if (windowName == QLatin1String(w)) return QString::fromLatin1(s.anchor);
    return {};
}

QString GuideAnchorAt(const QWidget* focus, const QWidget* window)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        const QString anchor = GuideAnchor(w->objectName());
        if (!anchor.isEmpty()) return anchor;
        if (w == window) break;
    }
    return {};
}

QString HelpAddress(const QString& anchor)
{
    const QString setting = ReadIniString(QStringLiteral("Main"), QStringLiteral("HelpUrl"), QString(), CONFIG_INI).trimmed();
    if (setting.isEmpty()) return GuideUrl(anchor);
    QUrl url(setting);
    if (anchor.isEmpty() || url.hasFragment() || !url.isValid()) return setting;
    url.setFragment(anchor);
    return url.toString();
}

void OpenGuide(const QString& anchor)
{
    const QString address = HelpAddress(anchor);
    if (address.isEmpty()) {
        QStringList places;
        for (const QString& folder : GuideFolders()) places << QDir::toNativeSeparators(folder);
        ShowHint(QStringLiteral("没有找到使用帮助：以下文件夹中都没有 index.html\r\r") + places.join(u'\r'));
        return;
    }
    OpenWebPage(address);
}

void InstallGuideKey(QWidget* window)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName(QStringLiteral("scGuide"));
    // The whole window, also when nothing in it has the focus.
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [window] {
        const QWidget* focus = QApplication::focusWidget();
        OpenGuide(GuideAnchorAt(focus && window->isAncestorOf(focus) ? focus : window, window));
    });
}
