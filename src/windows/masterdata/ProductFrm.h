#pragma once
// The fee items: code, name, unit, price, discount, discounted price and remark,
// the grid tvProduct, and the switch of the entry window's quick-pick list.

#include "widgets/BaseFrm.h"
#include "core/base/Records.h"
#include "windows/masterdata/MasterDataParts.h"

#include <memory>

class QMenu;
class TDataGrid;
class TfrmImportProduct;
namespace Ui {
class frmProduct;
}

class TfrmProduct : public TfrmBase, private TMasterButtons
{
    Q_OBJECT
public:
    explicit TfrmProduct(QWidget* parent = nullptr);
    ~TfrmProduct() override;

    TDataGrid* grid() const { return tvProduct; }
    const TProduct& CurrentProduct() const { return m_product; }

    void BindProduct();
    void RefillUnits();
    void edtPriceChange();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    void btnCleanClick();
    void btnCancelClick();
    void btnRefreshClick();
    void btnExportClick();
    void btnImportClick();
    void chkShowSgProductClick();
    void tvProductCellClick();
    void tvProductCellDblClick();

protected:
    void FormShow() override;

private:
    void showingSteps();
    void readForm();
    void clearFields();

    std::unique_ptr<Ui::frmProduct> ui;
    TDataGrid* tvProduct;
    QMenu* pmList;
    TfrmImportProduct* m_import = nullptr;

    TProduct m_product; // the row last clicked (id) and the fields last read
};
