#include "windows/report/PrintTemplate.h"

#include "core/settings/TemplateList.h"
#include "widgets/Messages.h"

#include <QFileInfo>

QString TemplateToPrint()
{
    // Never another file that now sorts in the chosen one's place.
    const QString path = CurrentTemplatePath();
    if (path.isEmpty()) {
        ShowHint(QStringLiteral("模板目录中没有模板文件，无法打印"));
        return {};
    }
    if (!QFileInfo(path).isFile()) {
        ShowError(
            QStringLiteral("找不到当前模板文件：%1，请在【模板管理】中刷新模板列表并重新选择模板").arg(path));
        return {};
    }
    return path;
}
