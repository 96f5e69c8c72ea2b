#pragma once
// A drop-down that lists rows in several columns, searches as you type (without
// regard to letter case) and also takes free text.

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;
class QTreeView;

class TLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TLookupComboBox(QWidget* parent = nullptr);

    // Replaces the rows; keyColumn is the column whose text the box shows.
    void setRows(const QStringList& fields, const QList<QStringList>& rows, int keyColumn);
    void setColumnWidths(const QList<int>& widths);
    void setColumnCaptions(const QStringList& captions);
    QStringList listFields() const { return m_fields; }
    int rowCount() const;
    // Row of the entry the box stands on, or -1 (free text that names no row).
    int focusedRow() const;
    QString cell(int row, int column) const;

protected:
    void showPopup() override;

private:
    QStandardItemModel* m_model;
    QTreeView* m_view;
    QStringList m_fields;
    QList<int> m_widths;
};
