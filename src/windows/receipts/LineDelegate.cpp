#include "windows/receipts/LineDelegate.h"

#include "core/masterdata/BaseHelper.h"
#include "core/receipts/ReceiptLines.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
bool isMoneyColumn(int column)
{
    return column == ColPrice || column == ColDiscountPrice || column == ColSubTotal;
}

// Columns whose numbers follow the display format of the print settings.
bool isNumberColumn(int column)
{
    return column == ColNum || column == ColPrice || (column >= ColDiscountPrice && column <= ColActualSubTotal);
}
} // namespace

TLineDelegate::TLineDelegate(QObject* keyWatcher, std::function<void()> discountChosen, QObject* parent)
    : QStyledItemDelegate(parent), m_keyWatcher(keyWatcher), m_discountChosen(std::move(discountChosen))
{
}

QWidget* TLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    QWidget* keys = nullptr;
    const int column = index.column();
    if (column == ColUnit || column == ColDiscount || column == ColRemark) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        // The list only offers: completing a typed "9" to "9.5" would charge another discount.
        box->setCompleter(nullptr);
        // The lists are read each time an editor opens.
        box->addItems(column == ColUnit       ? GetProUnitList()
                      : column == ColDiscount ? GetDiscountList()
                                              : GetNameList(QStringLiteral("tb_Remark")));
        if (column == ColDiscount && m_discountChosen)
            QObject::connect(box, &QComboBox::activated, box, [chosen = m_discountChosen] { chosen(); });
        editor = box;
        keys = box->lineEdit();
    } else {
        auto* edit = new QLineEdit(parent);
        if (column == ColNum || column == ColPrice)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), edit));
        editor = edit;
        keys = edit;
    }
    if (m_keyWatcher) keys->installEventFilter(m_keyWatcher);
    m_editor = editor;
    m_index = index;
    return editor;
}

void TLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    // A key that opens a drop-down cell types over what it held, as in the plain
    // cells: a discount typed after the "10" a new line got must not become "108.5".
    if (auto* box = qobject_cast<QComboBox*>(editor); box && box->lineEdit()) box->lineEdit()->selectAll();
}

void TLineDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor == m_editor) m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

QComboBox* TLineDelegate::comboEditor() const { return qobject_cast<QComboBox*>(m_editor.data()); }

QString TLineDelegate::editorText() const
{
    if (auto* box = qobject_cast<QComboBox*>(m_editor.data())) return box->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(m_editor.data())) return edit->text();
    return {};
}

void TLineDelegate::closeOpenEditor()
{
    // What was typed is kept: the cell takes the editor's text before it closes.
    if (!m_editor) return;
    QWidget* editor = m_editor;
    Q_EMIT commitData(editor);
    if (m_editor) Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TLineDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && codeCellKeys && object == m_editor && m_index.column() == ColCode &&
        codeCellKeys(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QStyledItemDelegate::eventFilter(object, event);
}

void TLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = (isMoneyColumn(index.column()) ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
    option->text = shownText(index);
}

QString TLineDelegate::shownText(const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    Decimal value;
    if (isNumberColumn(index.column()) && ReadNumber(text, &value)) return value.toFixed(decimalDigits);
    return text;
}
