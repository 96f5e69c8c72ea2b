#pragma once
// The workbook import window shared by students and fee items: the first sheet
// of a workbook (.xlsx or .xls) is loaded into an editable staging grid, and "开始导入" inserts
// every row that is not a duplicate. The grid's fixed title row holds the sheet's
// first row; column 0 numbers the rows.

#include "widgets/BaseFrm.h"
#include "core/masterdata/ImportHelper.h"

#include <functional>
#include <memory>

namespace Ui {
class frmImportBase;
}

class TfrmImportBase : public TfrmBase
{
    Q_OBJECT
public:
    // rebind refreshes the owning window's grid after an import.
    TfrmImportBase(ImportKind kind, const QString& caption, std::function<void()> rebind, QWidget* parent);
    ~TfrmImportBase() override;

    void btnSelectClick();
    void btnImportClick();
    void btnOpenPathClick();
    // Replaces the grid with the file's first sheet; an unreadable file is
    // reported in an error box and the grid stays as it was.
    bool LoadWorkbook(const QString& path);

    // An import lets the window repaint every this many rows. It is one
    // transaction: cancelled in its progress dialog, it stores nothing.
    static constexpr int kBatchRows = 1000;

private:
    QStringList rowCells(int row) const; // grid row below the title row
    QStringList titleCells() const;      // the title row
    void setBusy(bool busy);

    std::unique_ptr<Ui::frmImportBase> ui;
    ImportKind m_kind;
    int m_fields;
    std::function<void()> m_rebind;
    bool m_hasTitleRow = false; // a sheet was loaded: the title row holds its first row
    bool m_busy = false;
};
