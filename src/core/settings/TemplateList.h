#pragma once
// The print templates of Data/Template and the current one.

#include <QString>
#include <QStringList>

// Template list: the .fr3 files of Data/Template without their ending, and the
// current one. The current template is kept by name (TemplateName) while the
// program runs, so files added or renamed meanwhile do not change it; the stored
// setting is its position (TemplateIndex), used when no name is kept yet or the
// named file is gone, and reset to 0 and stored when it points past the end.
struct TemplateList
{
    QStringList names;
    int current = 0;
};
QString TemplateFolder();
TemplateList BuildTemplateList();
void SetCurrentTemplate(int index, const QString& name);
// The file of the current template, whether or not it still exists; empty when
// the template folder holds none.
QString CurrentTemplatePath();
