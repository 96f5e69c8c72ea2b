#pragma once
// The user window: the super administrator adds, changes and deletes accounts.
// There is exactly one super administrator; this window never makes a second
// one, nor demotes, disables or deletes the existing one.

#include "widgets/BaseFrm.h"
#include "core/db/Records.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmUser : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmUser(QWidget* parent = nullptr);

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnCancelClick();
    void sgClick(int row);
    void cbbPowerChange();

protected:
    void FormShow() override;

private:
    void fillList();
    void clearForm();
    TUser takeForm() const;
    bool passwordsDiffer() const;
    void setMsg(const QString& outcome);

    TUser SelectedUser;

    QLabel* Label1;
    QGroupBox* GroupBox1;
    QTableWidget* sg;
    QGroupBox* GroupBox2;
    QLineEdit* edtRealname;
    QComboBox* cbbPower;
    QLineEdit* edtPassword;
    QComboBox* cbbStatus;
    QLineEdit* edtConfPassword;
    QLabel* lblMsg;
    QPushButton* btnCancel;
    QPushButton* btnDelete;
    QPushButton* btnEdit;
    QPushButton* btnAdd;
};
