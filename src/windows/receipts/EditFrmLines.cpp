// The entry window's line grid: its rows, the recalculation of a line as it is
// typed, the totals, and the fee-item picker that offers items for a code cell.

#include "ui_EditFrm.h"
#include "windows/receipts/EditFrm.h"

#include "core/base/AppContext.h"
#include "widgets/WindowRegistry.h"
#include "windows/receipts/LineDelegate.h"
#include "windows/receipts/ProductPicker.h"

#include <QKeyEvent>
#include <QTableWidget>
#include <algorithm>

// Called at the end of the constructor: the delegate and the picker must already exist, because
// the two setters below use them. The columns are set up before the rows, which resizeLines fills
// with one item per column.
void TfrmEdit::InitLineGrids()
{
    const QStringList titles = LineColumnTitles();
    ui->sgAdd->setColumnCount(LineColumnCount);
    ui->sgAdd->setHorizontalHeaderLabels(titles);
    ui->sgAdd->setColumnWidth(0, 50);
    ui->sgAdd->setColumnWidth(1, 120);
    ui->sgAdd->setColumnWidth(2, 200);
    for (int c = 3; c < LineColumnCount; ++c)
        ui->sgAdd->setColumnWidth(c, 120);
    // FormShow applies both settings again once it has read them.
    SetLineRows(AppState::Setting.SgAddRows);
    SetDecimalDigits(AppState::Setting.DecimalDigits);
}

int TfrmEdit::lineCount() const
{
    return ui->sgAdd->rowCount();
}

void TfrmEdit::SetLineRows(int lineRows)
{
    // Remembered apart from the actual row count, so that ClearAllLines can return to it after a
    // long receipt has stretched the grid. A negative setting counts as 0.
    m_settingRows = std::max(lineRows, 0);
    resizeLines(m_settingRows);
}

void TfrmEdit::resizeLines(int wanted)
{
    // Rows that hold a typed or stored line stay until the receipt is saved or cleared.
    const LineGrid lines = readLines();
    // Becomes one more than the index of the last row with text, so blank rows in between are kept
    // too. The scan starts at ColCode because the line number is filled in even on an empty row.
    int used = 0;
    for (int r = 0; r < lines.size(); ++r)
        for (int c = ColCode; c < LineColumnCount; ++c)
            if (!lines.at(r)[c].trimmed().isEmpty()) used = r + 1;
    // With 5 rows wanted and text in the 3rd and 7th rows, used is 7 and the grid gets 7 rows;
    // with text in the 3rd only, it gets 5.
    const int rows = std::max(wanted, used);
    const QModelIndex editing = m_delegate->editingIndex();
    // An editor on a row about to vanish is closed first, while its cell still exists.
    if (editing.isValid() && editing.row() >= rows) m_delegate->closeOpenEditor();
    const int old = ui->sgAdd->rowCount();
    if (rows == old) return;
    // Forgotten with their rows; otherwise a row added later at the same index would be compared
    // with the figures of the old one.
    for (int r = rows; r < old; ++r)
        m_figures.remove(r);
    ui->sgAdd->setRowCount(rows);
    const QSignalBlocker block(ui->sgAdd);
    for (int r = old; r < ui->sgAdd->rowCount(); ++r)
        for (int c = 0; c < LineColumnCount; ++c) {
            auto* item = new QTableWidgetItem(c == ColLineNo ? QString::number(r + 1) : QString());
            // The line number and the subtotal are not for typing.
            if (c == ColLineNo || c == ColSubTotal) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            ui->sgAdd->setItem(r, c, item);
        }
    // Reached only when the row count changed. It overwrites the totals on display, which is why
    // ShowReceiptDetail sets the stored ones again afterwards.
    showTotals(SumLines(readLines()));
}

void TfrmEdit::SetDecimalDigits(int digits)
{
    // Limits the delegate to 0 through 9 digits: 12 becomes 9 and -1 becomes 0.
    m_delegate->decimalDigits = std::clamp(digits, 0, 9);
    sgProduct->setDecimalDigits(digits);
    // Changing a field of the delegate does not tell the grid to redraw, so the repaint is
    // requested here.
    ui->sgAdd->viewport()->update();
}

// Gives one entry per grid row, blank rows included, so an index into the result is also a row
// number.
LineGrid TfrmEdit::readLines() const
{
    LineGrid lines;
    const QModelIndex editing = m_delegate->editingIndex();
    for (int r = 0; r < ui->sgAdd->rowCount(); ++r) {
        ReceiptLine line;
        for (int c = 0; c < LineColumnCount; ++c) {
            const QTableWidgetItem* item = ui->sgAdd->item(r, c);
            line[c] = item ? item->text() : QString();
        }
        // A cell being typed into still holds its old text: if it says "2" and the editor "25",
        // the line gets "25". This is what makes recalculation while typing work.
        if (editing.isValid() && editing.row() == r) line[editing.column()] = m_delegate->editorText();
        lines << line;
    }
    return lines;
}

// A cell without an item is skipped silently. Signals are not blocked here; the callers do that
// around their loops.
void TfrmEdit::setCell(int line, int column, const QString& text)
{
    if (QTableWidgetItem* item = ui->sgAdd->item(line, column)) item->setText(text);
}

void TfrmEdit::writeLine(const LineGrid& lines, int line)
{
    const QModelIndex editing = m_delegate->editingIndex();
    const QSignalBlocker block(ui->sgAdd);
    for (int c = ColCode; c < LineColumnCount; ++c) {
        // Changing the item would make the view pass the new text to the open editor and disturb
        // the typing.
        if (editing.isValid() && editing.row() == line && editing.column() == c) continue;
        QTableWidgetItem* item = ui->sgAdd->item(line, c);
        if (item && item->text() != lines.at(line)[c]) item->setText(lines.at(line)[c]);
    }
    ui->sgAdd->viewport()->update();
}

void TfrmEdit::showTotals(const LineTotals& totals)
{
    ui->edtTotal->setText(FixedText(totals.total));
    ui->edtActual->setText(FixedText(totals.actual));
}

void TfrmEdit::RecalculateLine(bool fromDiscountPrice)
{
    recalculate(ui->sgAdd->currentRow(), fromDiscountPrice);
}

namespace {
// Trimmed texts, not numbers, are compared: " 5" equals "5", but "5.0" counts as a change from
// "5". The order matters to recalculateBeforeSave, which compares the first three apart from the
// fourth.
QStringList figuresOf(const ReceiptLine& line)
{
    return {line[ColNum].trimmed(), line[ColPrice].trimmed(), line[ColDiscount].trimmed(),
            line[ColDiscountPrice].trimmed()};
}
// Stands in for a line with no remembered figures, so an untouched blank line counts as unchanged.
// It needs as many entries as figuresOf returns.
const QStringList kNoFigures{QString(), QString(), QString(), QString()};
} // namespace

void TfrmEdit::keepFigures(const LineGrid& lines, int line)
{
    if (line >= 0 && line < lines.size()) m_figures.insert(line, figuresOf(lines.at(line)));
}

// An index outside the grid, such as -1 when no cell is current, counts as unchanged, so
// recalculate then never uses it to access a line.
bool TfrmEdit::figuresChanged(const LineGrid& lines, int line) const
{
    return line >= 0 && line < lines.size() && figuresOf(lines.at(line)) != m_figures.value(line, kNoFigures);
}

void TfrmEdit::recalculate(int line, bool fromDiscountPrice)
{
    LineGrid lines = readLines();
    // Keys that change no figure (moving through a line, a subtotal typed over)
    // leave the line as it stands: only the totals are summed again.
    if (!figuresChanged(lines, line)) {
        showTotals(SumLines(lines));
        return;
    }
    // The qualifier selects the free function; without it the member of the same name would hide
    // it.
    const LineTotals totals = ::RecalculateLine(lines, line, fromDiscountPrice);
    writeLine(lines, line);
    // Recorded after the calculation, so the stored figures include the worked-out ones and the
    // next key that changes nothing is recognised as such.
    keepFigures(lines, line);
    showTotals(totals);
}

void TfrmEdit::recalculateBeforeSave()
{
    // Only a figure changed since the line was last worked out counts. A discounted
    // price that alone changed is kept, as typed; any other change works the
    // discounted price out from price and discount.
    const LineGrid lines = readLines();
    const int line = ui->sgAdd->currentRow();
    if (!figuresChanged(lines, line)) {
        // With no changed figure this only sums the totals again.
        RecalculateLine(false);
        return;
    }
    const QStringList now = figuresOf(lines.at(line)), before = m_figures.value(line, kNoFigures);
    // Compares quantity, price and discount. If only the discounted price went from 90 to 85, true
    // is passed and 85 stands; if the price also went from 100 to 110, false is passed.
    RecalculateLine(now.mid(0, 3) == before.mid(0, 3));
}

bool TfrmEdit::pickerKey(int key)
{
    if (!AppState::ShowSgProduct || !sgProduct->isVisible()) return false;
    const int rows = sgProduct->rowCount();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (rows == 0) return true;
        const int step = key == Qt::Key_Up ? -1 : 1;
        sgProduct->selectRow(std::clamp(sgProduct->currentRow() + step, 0, rows - 1));
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (sgProduct->currentRow() < 0) return false; // nothing offered: Enter as ever
        sgProductClick(sgProduct->currentRow());
        return true;
    case Qt::Key_Escape:
        // The picker closes; what was typed stays in the cell being edited.
        sgProduct->hide();
        return true;
    default: return false;
    }
}

void TfrmEdit::sgAddKeyUp(int key)
{
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return;
    // Moving within the picker must not bind it again (and lose the highlight).
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && sgProduct->isVisible()) return;
    const int column = ui->sgAdd->currentColumn();
    if (AppState::ShowSgProduct && column == ColCode && ui->sgAdd->currentRow() >= 0) {
        BindSgProduct(readLines().at(ui->sgAdd->currentRow())[ColCode]);
        showPicker();
    }
    if (column == ColDiscountPrice)
        RecalculateLine(true);
    else if (column == ColNum || column == ColPrice || column == ColDiscount)
        RecalculateLine(false);
}

bool TfrmEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // While a key is held down, its repeated releases are skipped and only the final one
        // counts. The picker is not a child of the grid, so its keys do not get here.
        if (!key->isAutoRepeat() && widget && (widget == ui->sgAdd || ui->sgAdd->isAncestorOf(widget)))
            sgAddKeyUp(key->key());
        if (watched == sgProduct && key->key() == Qt::Key_Escape) sgProduct->hide();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ui->edtReceiptNo) {
        WindowRegistry::show(QStringLiteral("frmReceiptNo"));
        // The double click is consumed and does not reach the number box; key releases go on to
        // their widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmEdit::sgAddClickCell(int row, int column)
{
    if (!AppState::ShowSgProduct || row < 0) return;
    if (column != ColCode) {
        sgProduct->hide();
        return;
    }
    BindSgProduct(ui->sgAdd->item(row, column) ? ui->sgAdd->item(row, column)->text() : QString());
    showPicker();
}

void TfrmEdit::showPicker()
{
    const QModelIndex current = ui->sgAdd->currentIndex();
    if (!current.isValid()) return;
    // Below the cell, or above it where there is more room; every column shown
    // where the grid is wide enough, and never past its edge.
    QWidget* area = sgProduct->parentWidget();
    const QRect shown = ui->sgAdd->visualRect(current);
    // Translates from the grid's viewport to the picker's parent, in whose coordinates the picker
    // is placed. mapTo requires that parent to be an ancestor of the viewport.
    const QRect cell(ui->sgAdd->viewport()->mapTo(area, shown.topLeft()), shown.size());
    const int width = std::min(sgProduct->fullWidth(), area->width());
    // Moves the picker left when it would cross the right edge: in an area 800 wide, a picker of
    // 600 at a cell starting at 350 is placed at 200.
    const int left = std::clamp(cell.left(), 0, std::max(area->width() - width, 0));
    const int below = area->height() - cell.bottom() - 1;
    const int above = cell.top();
    const int wanted = sgProduct->rowsHeight();
    // In an area 400 high, a cell from 300 to 329 leaves 70 below and 300 above. A picker wanting
    // 200 then goes above, from 100 to 299. Where neither side is enough, the larger one is used
    // and the height is cut to fit.
    if (below >= wanted || below >= above)
        sgProduct->setGeometry(left, cell.bottom() + 1, width, std::min(wanted, below));
    else
        sgProduct->setGeometry(left, cell.top() - std::min(wanted, above), width, std::min(wanted, above));
    sgProduct->raise();
    sgProduct->show();
}

void TfrmEdit::BindSgProduct(const QString& text)
{
    sgProduct->Bind(text);
}

void TfrmEdit::sgProductClick(int row)
{
    const int line = ui->sgAdd->currentRow();
    if (row < 0 || row >= sgProduct->rowCount() || line < 0) {
        sgProduct->hide();
        return;
    }
    const QStringList picked = sgProduct->rowValues(row);
    // The code being typed gives way to the picked item.
    m_delegate->closeOpenEditor();
    // Read only after the editor is closed: an open one would put the typed code back into the
    // line, and writeLine would skip that cell.
    LineGrid lines = readLines();
    const LineTotals totals = FillLineFromPicker(lines, line, picked, &AppState::Product);
    writeLine(lines, line);
    // The filled-in figures count as worked out, so moving through the line afterwards does not
    // recalculate it.
    keepFigures(lines, line);
    showTotals(totals);
    sgProduct->hide();
}

void TfrmEdit::ClearCurrentLine()
{
    // Closed first, since readLines would otherwise bring the editor's text back into the cleared
    // line.
    m_delegate->closeOpenEditor();
    const int line = ui->sgAdd->currentRow();
    if (line >= 0) {
        const QSignalBlocker block(ui->sgAdd);
        for (int c = ColCode; c < LineColumnCount; ++c)
            setCell(line, c, QString());
        // With its figures forgotten, the blank line counts as unchanged, and the call below only
        // renews the totals.
        m_figures.remove(line);
    }
    RecalculateLine(false);
}

void TfrmEdit::ClearAllLines()
{
    m_delegate->closeOpenEditor();
    {
        const QSignalBlocker block(ui->sgAdd);
        for (int r = 0; r < ui->sgAdd->rowCount(); ++r)
            for (int c = ColCode; c < LineColumnCount; ++c)
                setCell(r, c, QString());
        m_figures.clear();
    }
    // An emptied grid takes the row setting again.
    resizeLines(m_settingRows);
    // Needed even after the resize, which returns before showing totals when the row count stays
    // the same.
    RecalculateLine(false);
    if (ui->sgAdd->rowCount() > 0) ui->sgAdd->setCurrentCell(0, ColCode);
    ui->sgAdd->viewport()->update();
}
