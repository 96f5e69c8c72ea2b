#include "widgets/LookupComboBox.h"

#include <QAbstractProxyModel>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <utility>

namespace {
// The typing search matches and completes this text (the key), while its list
// shows the row's label.
constexpr int kKeyRole = Qt::UserRole + 1;
} // namespace

TLookupComboBox::TLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this)), m_view(new QTreeView(this))
{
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
    completer->setCompletionRole(kKeyRole);
    // A row chosen in the typing search becomes the current row, so that of two
    // rows with the same key the chosen one counts. The index the completer hands
    // out is good only until its completion prefix is set again, and QComboBox's
    // own handler, run first, may do that: when the text still differs from the
    // chosen key (the completer copies a highlighted key into the text only while
    // the text has the focus), setCurrentIndex sets text and prefix, the offered
    // list is filtered afresh, and the index then names another row or none. So
    // the row is read in a slot connected before QComboBox's (slots run in the
    // order connected) and made current in one connected after it.
    const auto activated = qOverload<const QModelIndex&>(&QCompleter::activated);
    connect(completer, activated, this, [this, completer](const QModelIndex& index) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
        const QModelIndex source = proxy ? proxy->mapToSource(index) : QModelIndex();
        m_chosenRow = source.isValid() && source.model() == m_model ? source.row() : -1;
    });
    setCompleter(completer);
    connect(completer, activated, this, [this] {
        const int row = std::exchange(m_chosenRow, -1);
        if (row >= 0 && row < rowCount() && row != currentIndex()) setCurrentIndex(row);
    });
}

void TLookupComboBox::setRows(const QStringList& fields, const QList<QStringList>& rows, int keyColumn)
{
    const QString typed = currentText();
    QStringList picked;
    const int current = currentIndex();
    if (current >= 0 && current < rowCount() && cell(current, modelColumn()) == typed)
        for (int c = 0; c < m_fields.size(); ++c)
            picked << cell(current, c);

    m_fields = fields;
    const int labelColumn = int(fields.size());
    m_model->clear();
    m_model->setColumnCount(labelColumn + 1);
    m_model->setHorizontalHeaderLabels(fields);
    int again = -1;
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        QStringList texts;
        for (int c = 0; c < fields.size(); ++c) {
            texts << (c < row.size() ? row.at(c) : QString());
            auto* item = new QStandardItem(texts.last());
            item->setEditable(false);
            items << item;
        }
        QStringList details;
        for (int c : m_detailColumns)
            if (c != keyColumn && !texts.value(c).isEmpty()) details << texts.value(c);
        const QString key = texts.value(keyColumn);
        QString shown = key;
        if (!details.isEmpty()) shown += QStringLiteral("（%1）").arg(details.join(u'，'));
        auto* label = new QStandardItem(shown);
        label->setData(key, kKeyRole);
        label->setEditable(false);
        items << label;
        if (again < 0 && !picked.isEmpty() && texts == picked) again = m_model->rowCount();
        m_model->appendRow(items);
    }
    m_view->setColumnHidden(labelColumn, true);
    setModelColumn(keyColumn);
    completer()->setCompletionColumn(labelColumn);
    setCurrentIndex(again);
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

QString TLookupComboBox::rowLabel(int row) const { return cell(row, int(m_fields.size())); }

void TLookupComboBox::showPopup()
{
    Q_EMIT popupAboutToShow();
    int total = 0;
    for (int w : m_widths) total += w;
    if (total > 0) m_view->setMinimumWidth(total);
    QComboBox::showPopup();
}
