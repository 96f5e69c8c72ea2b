#pragma once
// The fee items: code, name, unit, price, discount, discounted price and remark,
// the grid tvProduct, and the switch of the entry window's quick-pick list. A
// delete leaves the buttons as they were.

#include "core/base/Records.h"
#include "windows/masterdata/MasterDataFrm.h"

#include <memory>

namespace Ui {
class frmProduct;
}

class TfrmProduct : public TfrmMasterData
{
    Q_OBJECT
public:
    explicit TfrmProduct(QWidget* parent = nullptr);
    ~TfrmProduct() override;

    const TProduct& CurrentProduct() const { return m_product; }

    void BindProduct();
    void RefillUnits();
    void edtPriceChange();
    void chkShowSgProductClick();

protected:
    void showingSteps() override;
    void bind() override { BindProduct(); }
    void readForm() override;
    void clearFields() override;
    void showStored() override;
    QString& currentKey() override { return m_product.id; }
    bool isDuplicate() override;
    QString duplicateMessage() override;
    bool insertRecord() override;
    bool updateRecord() override;
    bool deleteRecord() override;
    bool deleteAllRecords() override;
    QString deleteWhat(int record) const override;
    void afterChange() override { RefillUnits(); }
    QWidget* makeImportWindow() override;

private:
    std::unique_ptr<Ui::frmProduct> ui;
    TProduct m_product; // the row last clicked (id) and the fields last read
};
