#pragma once
// The settings window: what a receipt prints besides its data (title, side
// label, bottom remark), the print offsets, the entry window's line rows,
// decimals and money symbol, and the name of the desktop shortcut.
//
// The entry window ("frmEdit"), once it exists, follows the line rows and the
// decimals at once. It may provide
//     Q_INVOKABLE void SetLineRows(int lineRows);   // line grid: lineRows + 1 rows
//     Q_INVOKABLE void SetDecimalDigits(int digits); // both grids show "%.<digits>f"
// Without SetLineRows its line grid "sgAdd" gets the rows directly.

#include "widgets/BaseFrm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TUpDown;

class TfrmSetting : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSetting(QWidget* parent = nullptr);

    // Loads the settings, shows them and applies them to the entry window.
    void InitSetting();
    void btnSaveClick();
    void edtSgAddRowsChange();
    void edtShortcutNameChange();
    void btnResetShortcutNameClick();
    void btnCreateShortcutClick();

protected:
    void FormShow() override;

private:
    void showSetting();

    QTabWidget* pcSetting;
    QLineEdit* edtTitle;
    QLineEdit* edtLabel;
    QPlainTextEdit* mmRemark;
    QLineEdit* edtTopMargin;
    QLineEdit* edtLeftMargin;
    QLineEdit* edtSgAddRows;
    TUpDown* udSgAddRows;
    QComboBox* cbbDecimalDigits;
    QLineEdit* edtShortcutName;
    QPushButton* btnResetShortcutName;
    QPushButton* btnCreateShortcut;
    QLabel* Label11;
    QLineEdit* edtMoneySymbols;
    QCheckBox* chkShowSgProduct;
    QLabel* lblMsg;
    QPushButton* btnSave;
};

// Two arrow buttons stepping the whole number of an associated box between a
// lowest and a highest value.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, QWidget* parent = nullptr);
    int position() const { return m_position; }
    void setPosition(int value);
    void stepBy(int steps);

private:
    QLineEdit* m_associate;
    int m_min, m_max, m_position;
};
