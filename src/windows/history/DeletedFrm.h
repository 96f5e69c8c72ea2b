#pragma once
// The recycle bin: soft-deleted receipts, restored or removed for good behind
// the daily access code.

#include "widgets/BaseFrm.h"

class QLineEdit;
class QMenu;
class QPushButton;
class TDataGrid;

class TfrmDeleted : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDeleted(QWidget* parent = nullptr);

    TDataGrid* grid() const { return tvDeleted; }
    void BindDeleted();
    void btnUnDeleteClick();
    void btnShiftDeleteClick();

protected:
    void FormShow() override;

private:
    QPushButton* btnSelectAll;
    QPushButton* btnSelectInvert;
    QPushButton* btnSelectNone;
    QPushButton* btnRefresh;
    QPushButton* btnUnDelete;
    QLineEdit* edtPassword;
    QPushButton* btnShiftDelete;
    TDataGrid* tvDeleted;
    QMenu* pmDeleted;
};
