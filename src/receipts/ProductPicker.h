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
    // first; all items for an empty text. The list stays ten rows high.
    void Bind(const QString& text);
    // The texts of a row, in the order FillLineFromPicker expects.
    QStringList rowValues(int row) const;
};
