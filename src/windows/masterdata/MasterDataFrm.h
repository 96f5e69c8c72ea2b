#pragma once
// The skeleton of the student and fee-item windows: the grid of stored rows,
// the edit group, the nine buttons and what they do. A window gives its fields
// (reading, clearing and showing them), its core writes and its questions; the
// two differ in one visible flag, what a delete leaves of the buttons:
// the students return to browsing, the fee items stay as they were.

#include "widgets/BaseFrm.h"
#include "windows/masterdata/MasterDataParts.h"

class QBoxLayout;
class QMenu;
class TDataGrid;

class TfrmMasterData : public TfrmBase, protected TMasterButtons
{
    Q_OBJECT
public:
    enum class AfterDelete
    {
        Browse,      // the edit buttons return to browsing
        KeepButtons, // the buttons stay as they were
    };

    TDataGrid* grid() const { return m_grid; }

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    void btnCleanClick();
    void btnCancelClick();
    void btnRefreshClick();
    void btnExportClick();
    void btnImportClick();
    void gridCellClick();
    void gridCellDblClick();

protected:
    TfrmMasterData(AfterDelete afterDelete, QWidget* parent);
    // After setupUi and TakeButtons: the grid goes into place, with its menu,
    // and the buttons and the grid are connected.
    void attachGrid(TDataGrid* grid, QBoxLayout* place);
    void FormShow() override;

    // The showing steps, run after the show itself: filling lists lets events run.
    virtual void showingSteps() = 0;
    virtual void bind() = 0;
    // The boxes into the window's record, and back.
    virtual void readForm() = 0;
    virtual void clearFields() = 0;
    // The stored row of the current key into the boxes.
    virtual void showStored() = 0;
    // The key (Id) of the window's record.
    virtual QString& currentKey() = 0;
    // The record as read would be a second one; the status line's words then.
    virtual bool isDuplicate() = 0;
    virtual QString duplicateMessage() = 0;
    // The core writes of the window's table.
    virtual bool insertRecord() = 0;
    virtual bool updateRecord() = 0;
    virtual bool deleteRecord() = 0;
    virtual bool deleteAllRecords() = 0;
    // What the delete question names for the focused row of the grid.
    virtual QString deleteWhat(int record) const = 0;
    // Runs after the list was read again following a change.
    virtual void afterChange() {}
    virtual QWidget* makeImportWindow() = 0;

    // The focused row's field as shown (trimmed), or empty.
    QString shownField(int record, const char* field) const;

private:
    // After a delete or a delete of all: the list again, the boxes empty, the flag's buttons.
    void afterRemoval(const QString& message);

    const AfterDelete m_afterDelete;
    TDataGrid* m_grid = nullptr;
    QMenu* pmList = nullptr;
    QWidget* m_import = nullptr;
};
