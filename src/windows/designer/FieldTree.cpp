/*
 * Lists the fields of three data sets as a tree and turns a dragged row into a drop payload.
 * setFields stores the set and field names in each row's item data, and mimeData reads those back
 * rather than the caption, so the caption's wording never reaches the drop target.
 */
#include "windows/designer/FieldTree.h"

#include "windows/designer/DesignCanvas.h"

#include <QMimeData>

namespace {
QString dataSetCaption(const QString& name)
{
    if (name == QLatin1String("s")) return QStringLiteral("s（打印设置与图片）");
    if (name == QLatin1String("t")) return QStringLiteral("t（界面文字）");
    if (name == QLatin1String("d")) return QStringLiteral("d（收据与明细）");
    return name;
}
} // namespace

TFieldTree::TFieldTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("tvFields"));
    setHeaderLabel(QStringLiteral("数据字段"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFieldTree::setFields(const QMap<QString, QStringList>& fields)
{
    clear();
    for (const char* name : {"s", "t", "d"}) {
        const QString set = QString::fromLatin1(name);
        auto* top = new QTreeWidgetItem(this, {dataSetCaption(set)});
        top->setData(0, Qt::UserRole, set);
        // Heading rows can be neither selected nor dragged. They also carry no field name, which
        // mimeData checks.
        top->setFlags(Qt::ItemIsEnabled);
        for (const QString& f : fields.value(set)) {
            auto* item = new QTreeWidgetItem(top, {f});
            item->setData(0, Qt::UserRole, set);
            item->setData(0, Qt::UserRole + 1, f);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    }
    // Index 2 is "d", the third name in the loop above; reordering that list opens a different
    // set.
    topLevelItem(2)->setExpanded(true);
}

QMimeData* TFieldTree::fieldMime(const QString& dataSet, const QString& field)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kFieldMimeType), (dataSet + QLatin1Char('\n') + field).toUtf8());
    mime->setText(QStringLiteral("[%1.\"%2\"]").arg(dataSet, field));
    return mime;
}

QStringList TFieldTree::mimeTypes() const { return {QString::fromLatin1(kFieldMimeType)}; }

QMimeData* TFieldTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Single selection means the first item is the one dragged. A row without a field name yields
    // no payload.
    if (items.isEmpty() || items.first()->data(0, Qt::UserRole + 1).toString().isEmpty()) return nullptr;
    return fieldMime(items.first()->data(0, Qt::UserRole).toString(), items.first()->data(0, Qt::UserRole + 1).toString());
}
