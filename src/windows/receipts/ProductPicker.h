#pragma once
// The fee-item picker of the entry window: a list lying over the line grid that
// offers the fee items matching what is typed into a line's code cell.

#include <QTableWidget>

class TProductPicker : public QTableWidget
{
    Q_OBJECT
public:
    explicit TProductPicker(QWidget* parent);

    // Fills the list with the items whose code or name contains text, newest
    // first; all items for an empty text.
    void Bind(const QString& text);
    // The texts of a row, in the order FillLineFromPicker expects; prices as read,
    // whatever the number of decimals shown.
    QStringList rowValues(int row) const;
    // Decimals of the prices shown (the print settings' 小数点位数).
    void setDecimalDigits(int digits);
    // The width that shows every column, and the height of ten rows.
    int fullWidth() const;
    int rowsHeight() const;

private:
    QString shownText(int column, const QString& value) const;

    int m_digits = 2;
};
