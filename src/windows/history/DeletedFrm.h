#pragma once
// The recycle bin: soft-deleted receipts, restored or removed for good behind
// the daily access code.

#include "widgets/BaseFrm.h"

#include <memory>

class QMenu;
class TDataGrid;

namespace Ui {
class frmDeleted;
}

class TfrmDeleted : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDeleted(QWidget* parent = nullptr);
    ~TfrmDeleted() override;

    TDataGrid* grid() const { return tvDeleted; }
    void BindDeleted();
    void btnUnDeleteClick();
    void btnShiftDeleteClick();

protected:
    void FormShow() override;

private:
    // The fixed layout (DeletedFrm.ui); the grid and its menu are made here.
    std::unique_ptr<Ui::frmDeleted> ui;
    TDataGrid* tvDeleted;
    QMenu* pmDeleted;
};
