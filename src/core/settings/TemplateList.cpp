#include "core/settings/TemplateList.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/base/SearchFileHelper.h"

#include <QDir>
#include <QFileInfo>

QString TemplateFolder()
{
    return DataPath(QStringLiteral("Template/"));
}

TemplateList BuildTemplateList()
{
    TemplateList list;
    AppState::TemplateIndex =
        ReadIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 0, CONFIG_INI);
    list.names = SearchFile(TemplateFolder(), QStringLiteral(".fr3"), true);
    // The template chosen while the program runs stays chosen wherever it now sorts.
    const int kept = AppState::TemplateName.isEmpty() ? -1 : int(list.names.indexOf(AppState::TemplateName));
    if (kept >= 0 && kept != AppState::TemplateIndex) {
        AppState::TemplateIndex = kept;
        WriteIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), kept, CONFIG_INI);
    }
    // The setting is a position: after a template file is removed it may point past the end.
    if (AppState::TemplateIndex > list.names.size() - 1 || AppState::TemplateIndex < 0) {
        AppState::TemplateIndex = 0;
        WriteIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), 0, CONFIG_INI);
    }
    list.current = AppState::TemplateIndex;
    AppState::TemplateName = list.names.value(list.current);
    return list;
}

void SetCurrentTemplate(int index, const QString& name)
{
    AppState::TemplateIndex = index;
    AppState::TemplateName = name;
    WriteIniInteger(QStringLiteral("Main"), QStringLiteral("TemplateIndex"), index, CONFIG_INI);
}

QString CurrentTemplatePath()
{
    // Before any template list was built (or while the folder was empty) the setting decides.
    if (AppState::TemplateName.isEmpty()) BuildTemplateList();
    return AppState::TemplateName.isEmpty()
               ? QString()
               : TemplateFolder() + AppState::TemplateName + QStringLiteral(".fr3");
}
