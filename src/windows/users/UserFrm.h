#pragma once
// The user window: the super administrator adds, changes and deletes accounts.
// There is exactly one super administrator; this window never makes a second
// one, nor demotes, disables or deletes the existing one.

#include "widgets/BaseFrm.h"
#include "core/base/Records.h"

#include <memory>

namespace Ui {
class frmUser;
}

class TfrmUser : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmUser(QWidget* parent = nullptr);
    ~TfrmUser() override;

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

    std::unique_ptr<Ui::frmUser> ui;
};
