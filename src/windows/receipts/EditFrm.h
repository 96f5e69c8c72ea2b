#pragma once
// The receipt entry window, embedded in the entry tab of the main window: a new
// receipt is typed, stored and optionally printed; a stored one is loaded from
// the history list, changed and stored again.

#include "core/receipts/ReceiptLines.h"
#include "core/receipts/ReceiptStore.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <memory>

class QDateTime;
class QMenu;
class QTimer;
class TLineDelegate;
class TProductPicker;

namespace Ui {
class frmEdit;
}

class TfrmEdit : public QWidget
{
    Q_OBJECT
    // A stored receipt is open for editing (the numbering window leaves its number alone).
    Q_PROPERTY(bool editing READ isEditing)
public:
    explicit TfrmEdit(QWidget* parent = nullptr);
    ~TfrmEdit() override;

    // The line grid's context menu.
    QMenu* cleanMenu() const { return pmClean; }

    // Lines shown by the grid (its rows without the title row).
    int lineCount() const;
    bool isEditing() const { return m_editing; }

    // The next free number again (the database was replaced by a restore).
    void RefreshReceiptNo();

    Q_INVOKABLE void SetLineRows(int lineRows);
    Q_INVOKABLE void SetDecimalDigits(int digits);

    Q_INVOKABLE void BeginEdit();
    Q_INVOKABLE void ShowReceiptMain();
    Q_INVOKABLE void ShowReceiptDetail();
    Q_INVOKABLE void EndEdit();

    void RecalculateLine(bool fromDiscountPrice);
    void ClearStudentInfo();
    void ClearCurrentLine();
    void ClearAllLines();
    void BindStudentLookup();
    void cbbStudentNamePropertiesChange();
    void chkCanEditDateClick();
    void tmrTimeTimer();
    void pmCleanClick(int tag);
    void btnCleanClick();
    void btnSaveClick();
    void btnSave_PreviewClick();
    void btnSave_PrintClick();
    void btnEditClick();
    void btnCancelClick();
    // A key went up in the line grid or in one of its cell editors.
    void sgAddKeyUp(int key);
    void sgAddClickCell(int row, int column);
    void sgProductClick(int row);
    // Fills the fee-item picker with the items whose code or name contains text,
    // newest first; all items for an empty text.
    void BindSgProduct(const QString& text);

Q_SIGNALS:
    // A stored receipt was opened for editing (true) or the window is back to
    // new receipts; the main window's numbering entry is off while editing.
    void editModeChanged(bool editing);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void InitLineGrids();
    // Sets the number of line rows, keeping every row that holds a line.
    void resizeLines(int wanted);
    // The lines as shown, an open cell editor's text included.
    LineGrid readLines() const;
    // Writes a line back, leaving alone the cell whose editor is open.
    void writeLine(const LineGrid& lines, int line);
    void showTotals(const LineTotals& totals);
    void recalculate(int line, bool fromDiscountPrice);
    // The recalculation of the current line that starts every save.
    void recalculateBeforeSave();
    // Remembers a line's figures as worked out (or loaded): a line is worked out
    // again only after the operator changed one of them.
    void keepFigures(const LineGrid& lines, int line);
    bool figuresChanged(const LineGrid& lines, int line) const;
    // Shows the fee-item picker under the cell being typed into.
    void showPicker();
    // Up, Down, Enter and Esc in a code cell while the picker is open.
    bool pickerKey(int key);
    void setCell(int line, int column, const QString& text);
    CollectedReceipt collect() const;
    // Shows a date the program chose (not one the operator typed).
    void showReceiptDate(const QDateTime& at);
    // A new receipt takes the current date and time.
    void startReceiptDate();
    // Neither a student name nor a counted line: refused with a hint.
    bool refuseEmpty(const CollectedReceipt& r);
    // Stores a new receipt; false when storing stopped.
    bool saveNew(bool showDone);
    // Prints the receipt just saved; says so when it was saved but not printed.
    void printReport(bool isPreview);
    void setEditMode(bool editing);

    // The fixed layout (EditFrm.ui); the picker, the menu and the timer are made here.
    std::unique_ptr<Ui::frmEdit> ui;
    TProductPicker* sgProduct;
    TLineDelegate* m_delegate;
    QMenu* pmClean;
    QTimer* tmrTime;
    bool m_shown = false;
    bool m_editing = false;
    bool m_dateByHand = false;  // the operator changed this receipt's date or time
    bool m_showingDate = false; // the program is setting the date pickers
    QString m_loadedPaytype;      // payment text of the receipt being edited, as stored
    QString m_loadedPaytypeTicks; // the ticks it gave when loaded
    QString m_loadedEditCount;    // its edit counter when loaded: a later edit by someone else refuses ours
    int m_settingRows = 0;        // the row setting; the grid holds more while lines need them
    QHash<int, QStringList> m_figures; // per line: quantity, price, discount, discounted price last worked out
};
