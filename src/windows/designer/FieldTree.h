#pragma once
// The data tree of the designer: the data sets "s", "t" and "d" with their
// fields. A field dragged onto a band becomes an object there.

#include <QMap>
#include <QStringList>
#include <QTreeWidget>

class TFieldTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TFieldTree(QWidget* parent = nullptr);
    void setFields(const QMap<QString, QStringList>& fields);
    // The drag's payload for a field ("<data set>\n<field>" under the field mime type).
    static QMimeData* fieldMime(const QString& dataSet, const QString& field);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
};
