#include "widgets/InputNames.h"

#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QVariant>
#include <QWidget>

namespace {
QString labelText(const QLabel* label)
{
    QString t = label->text().trimmed();
    t.remove(u'&');
    while (t.endsWith(u':') || t.endsWith(u'：')) t.chop(1);
    return t.trimmed();
}

QWidget* firstWidget(QLayoutItem* item)
{
    if (!item) return nullptr;
    if (QWidget* w = item->widget()) return w;
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (QWidget* w = firstWidget(l->itemAt(i))) return w;
    return nullptr;
}

// A name of the box's own is kept; one given from its label follows the label.
void nameAfter(QWidget* box, const QString& name)
{
    if (!box || name.isEmpty()) return;
    if (!box->accessibleName().isEmpty() && !box->property("tfNamedByLabel").toBool()) return;
    box->setAccessibleName(name);
    box->setProperty("tfNamedByLabel", true);
}

void link(QLabel* label, QWidget* box)
{
    label->setBuddy(box);
    // Named outright as well: a box in a container of its own is not found from the label.
    nameAfter(box, labelText(label));
}
} // namespace

void NameInputsByLabels(QWidget* window)
{
    if (!window) return;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy()) {
            nameAfter(label->buddy(), labelText(label));
            continue;
        }
        const QString name = label->objectName();
        QString stem;
        for (const char* prefix : {"item", "lbl"})
            if (name.startsWith(QLatin1String(prefix)) && name.size() > int(qstrlen(prefix))) stem = name.mid(int(qstrlen(prefix)));
        if (stem.isEmpty()) continue;
        if (auto* date = window->findChild<QWidget*>(QStringLiteral("dtp") + stem + QStringLiteral("_Date"))) {
            link(label, date);
            nameAfter(window->findChild<QWidget*>(QStringLiteral("dtp") + stem + QStringLiteral("_Time")),
                      labelText(label) + QStringLiteral("（时间）"));
            continue;
        }
        for (const char* kind : {"edt", "cbb", "dtp", "mm", "chk", "sg"})
            if (auto* box = window->findChild<QWidget*>(QLatin1String(kind) + stem)) {
                link(label, box);
                break;
            }
    }
    for (QFormLayout* form : window->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* label = qobject_cast<QLabel*>(firstWidget(form->itemAt(row, QFormLayout::LabelRole)));
            QWidget* field = firstWidget(form->itemAt(row, QFormLayout::FieldRole));
            if (label && field && !label->buddy() && !qobject_cast<QLabel*>(field)) link(label, field);
        }
    }
}
