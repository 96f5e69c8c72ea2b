#pragma once
// The cell editors of the receipt line grid, the alignment of its cells and the
// display format of its numbers. It knows the editor that is open, so that a
// recalculation on a key release sees what is being typed.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;

class TLineDelegate : public QStyledItemDelegate
{
public:
    // keyWatcher receives the key events of every editor; discountChosen runs
    // when a discount is picked from the editor's list.
    TLineDelegate(QObject* keyWatcher, std::function<void()> discountChosen, QObject* parent);

    int decimalDigits = 2;
    // Keys pressed in a code cell go here first (the fee-item picker's Up, Down,
    // Enter and Esc); true when taken, so the editor and the grid never see them.
    std::function<bool(int key)> codeCellKeys;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The open editor's cell, or an invalid index.
    QModelIndex editingIndex() const { return m_editor ? QModelIndex(m_index) : QModelIndex(); }
    QComboBox* comboEditor() const;
    QString editorText() const;
    // Writes the open editor's text into its cell and closes the editor.
    void closeOpenEditor();
    // The text a cell shows: numbers in the display format of the print settings.
    QString shownText(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QObject* m_keyWatcher;
    std::function<void()> m_discountChosen;
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_index;
};
