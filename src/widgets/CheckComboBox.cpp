/*
 * Keeps a tick per entry in the item model and derives the box text from those ticks. A click in
 * the list passes through eventFilter to setChecked; the model then reports itemChanged, which
 * rewrites the text and emits checkedChanged. Code that changes the list or the delimiter without
 * itemChanged calls refreshText itself.
 */
#include "widgets/CheckComboBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setEditable(true);
    lineEdit()->setReadOnly(true);
    view()->viewport()->installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this] {
        refreshText();
        Q_EMIT checkedChanged();
    });
    // The box shows the ticked entries, never the entry the list stands on (the
    // combo writes that entry's text whenever its current index is set).
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // refreshText can fire this signal again, but then the text equals checkedText and the
        // chain ends.
        if (text != checkedText()) refreshText();
    });
}

void TCheckComboBox::clearItems()
{
    m_model->clear();
    refreshText();
}

void TCheckComboBox::addCheckItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Set before appendRow: the item has no model yet, so no itemChanged and no checkedChanged go
    // out for a new entry.
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    m_model->appendRow(item);
    refreshText();
}

bool TCheckComboBox::isChecked(int index) const
{
    // item() gives null for an index outside the list, which counts as unticked.
    const QStandardItem* item = m_model->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckComboBox::setChecked(int index, bool checked)
{
    if (QStandardItem* item = m_model->item(index)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TCheckComboBox::checkedTexts() const
{
    QStringList out;
    // Walks the model, so the texts come in list order, not in the order of ticking.
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (isChecked(i)) out << m_model->item(i)->text();
    return out;
}

void TCheckComboBox::setDelimiter(const QString& d)
{
    m_delimiter = d;
    refreshText();
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The text cannot be typed into, so a click on it opens the list as the
    // arrow does.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        showPopup();
        return true;
    }
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid()) {
            setChecked(index.row(), !isChecked(index.row()));
            m_keepOpen = true;
            // Returning true keeps the release from the combo's own handling, which would pick the
            // entry and close the list.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::hidePopup()
{
    // The flag set by a tick holds back one hide request and is then spent; the next request
    // closes the list.
    if (m_keepOpen) {
        m_keepOpen = false;
        return;
    }
    QComboBox::hidePopup();
    refreshText();
}

void TCheckComboBox::refreshText() { lineEdit()->setText(checkedText()); }
