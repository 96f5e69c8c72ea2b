#pragma once
// A drop-down that lists rows in several columns, searches as you type (without
// regard to letter case) and also takes free text. Rows with the same key text
// are told apart in the typing search by the texts of their detail columns, and
// a row picked from either list stays the current row.

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;
class QTreeView;

class TLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TLookupComboBox(QWidget* parent = nullptr);

    // Replaces the rows; keyColumn is the column whose text the box shows. The
    // typed text stays, and so does the row picked when an equal row comes back.
    void setRows(const QStringList& fields, const QList<QStringList>& rows, int keyColumn);
    void setColumnWidths(const QList<int>& widths);
    void setColumnCaptions(const QStringList& captions);
    // Columns whose non-empty texts follow the key text in the typing search:
    // "张三（初二，13800000000）". Applies from the next setRows.
    void setDetailColumns(const QList<int>& columns) { m_detailColumns = columns; }
    QStringList listFields() const { return m_fields; }
    int rowCount() const;
    // Row of the entry the box stands on, or -1 (free text that names no row).
    int focusedRow() const;
    QString cell(int row, int column) const;
    // The text the typing search offers for a row.
    QString rowLabel(int row) const;

Q_SIGNALS:
    // The list is about to drop down: the moment to read its rows afresh.
    void popupAboutToShow();

protected:
    void showPopup() override;

private:
    QStandardItemModel* m_model;
    QTreeView* m_view;
    QStringList m_fields;
    QList<int> m_widths;
    QList<int> m_detailColumns;
    // Row chosen in the typing search, between the completer's report and its use.
    int m_chosenRow = -1;
};
