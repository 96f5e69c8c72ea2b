/*
 * Shows a table of texts as the popup of an editable combo box. The box, the view and the
 * completer share m_model, so one setRows call refreshes all three. The text in the box, not just
 * the current index, decides which row counts as chosen. Widths and captions apply to existing
 * columns, so they are set after setRows.
 */
#include "data/LookupComboBox.h"

#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

TLookupComboBox::TLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this)), m_view(new QTreeView(this))
{
    // Needed before setCompleter below, which works on the line edit of an editable box.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_view->setRootIsDecorated(false);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->header()->setSectionResizeMode(QHeaderView::Interactive);
    setModel(m_model);
    setView(m_view);
    auto* completer = new QCompleter(m_model, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    setCompleter(completer);
}

void TLookupComboBox::setRows(const QStringList& fields, const QList<QStringList>& rows, int keyColumn)
{
    // Clearing the model and the index would lose what the user typed, so it is saved here and put
    // back at the end.
    const QString typed = currentText();
    m_fields = fields;
    m_model->clear();
    m_model->setColumnCount(fields.size());
    m_model->setHorizontalHeaderLabels(fields);
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (int c = 0; c < fields.size(); ++c) {
            auto* item = new QStandardItem(c < row.size() ? row.at(c) : QString());
            item->setEditable(false);
            items << item;
        }
        m_model->appendRow(items);
    }
    setModelColumn(keyColumn);
    // Suggestions must be searched in the same column the box shows.
    completer()->setCompletionColumn(keyColumn);
    setCurrentIndex(-1);
    setEditText(typed);
}

void TLookupComboBox::setColumnWidths(const QList<int>& widths)
{
    m_widths = widths;
    for (int i = 0; i < widths.size() && i < m_model->columnCount(); ++i) m_view->setColumnWidth(i, widths.at(i));
}

void TLookupComboBox::setColumnCaptions(const QStringList& captions)
{
    for (int i = 0; i < captions.size() && i < m_model->columnCount(); ++i)
        m_model->setHeaderData(i, Qt::Horizontal, captions.at(i));
}

int TLookupComboBox::rowCount() const { return m_model->rowCount(); }

int TLookupComboBox::focusedRow() const
{
    const int row = currentIndex();
    const QString text = currentText();
    // The index can be stale after typing, so it counts only while its text still matches. With
    // duplicate key texts it keeps the row chosen; otherwise the first match is taken.
    if (row >= 0 && row < rowCount() && cell(row, modelColumn()) == text) return row;
    for (int r = 0; r < rowCount(); ++r)
        if (cell(r, modelColumn()) == text) return r;
    return -1;
}

QString TLookupComboBox::cell(int row, int column) const
{
    const QStandardItem* item = m_model->item(row, column);
    return item ? item->text() : QString();
}

void TLookupComboBox::showPopup()
{
    // Widths of 80 and 200 make the view at least 280 wide; without widths the minimum is left
    // alone.
    int total = 0;
    for (int w : m_widths) total += w;
    if (total > 0) m_view->setMinimumWidth(total);
    QComboBox::showPopup();
}
