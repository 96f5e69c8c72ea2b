#pragma once
// The student list: ten fields edited in the group "编辑" and the grid tvStudent.
// Most fields are picked from lookup lists but stored as plain text, so renaming a
// lookup entry never changes a stored student.

#include "widgets/BaseFrm.h"
#include "core/base/Records.h"
#include "windows/masterdata/MasterDataParts.h"

#include <memory>

class QMenu;
class TDataGrid;
class TfrmImportStudent;
namespace Ui {
class frmStudent;
}

class TfrmStudent : public TfrmBase, private TMasterButtons
{
    Q_OBJECT
public:
    explicit TfrmStudent(QWidget* parent = nullptr);
    ~TfrmStudent() override;

    TDataGrid* grid() const { return tvStudent; }
    const TStudent& CurrentStudent() const { return m_student; }

    void BindStudent();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    void btnCleanClick();
    void btnCancelClick();
    void btnRefreshClick();
    void btnExportClick();
    void btnImportClick();
    void tvStudentCellClick();
    void tvStudentCellDblClick();

protected:
    void FormShow() override;

private:
    void showingSteps();
    void readForm();
    void clearFields();
    QList<QWidget*> fieldControls() const;

    std::unique_ptr<Ui::frmStudent> ui;
    TDataGrid* tvStudent;
    QMenu* pmList;
    TfrmImportStudent* m_import = nullptr;

    TStudent m_student; // the row last clicked (id) and the fields last read
};
