#include "windows/masterdata/ProductFrm.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "widgets/ApplyTranslate.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/masterdata/ImportProductFrm.h"
#include "ui_ProductFrm.h"

TfrmProduct::TfrmProduct(QWidget* parent)
    : TfrmMasterData(AfterDelete::KeepButtons, parent), ui(std::make_unique<Ui::frmProduct>())
{
    ui->setupUi(this);
    TakeButtons(*ui);
    InstallPriceKeyFilter(ui->edtPrice);
    InstallPriceKeyFilter(ui->edtDiscountPrice);
    // The list only offers: completing a typed "9" to "9.5" would store another discount.
    ui->cbbDiscount->setCompleter(nullptr);

    auto* tvProduct = new TDataGrid(QStringLiteral("tvProduct"), this);
    tvProduct->setColumns(
        {{QStringLiteral("Id"), QString(), QStringLiteral("Id"), 40, false},
         {QStringLiteral("Code"), QStringLiteral("收费编号"), QStringLiteral("Code"), 200},
         {QStringLiteral("Name"), QStringLiteral("收费名称"), QStringLiteral("Name"), 250},
         {QStringLiteral("ProUnit"), QStringLiteral("单位"), QStringLiteral("ProUnit"), 150},
         {QStringLiteral("Price"), QStringLiteral("原价"), QStringLiteral("Price"), 150, true, false, GridDisplay::Money},
         {QStringLiteral("Discount"), QStringLiteral("折扣"), QStringLiteral("Discount"), 150},
         {QStringLiteral("DiscountPrice"), QStringLiteral("折后价"), QStringLiteral("DiscountPrice"), 150, true, false,
          GridDisplay::Money},
         {QStringLiteral("Remark"), QStringLiteral("备注"), QStringLiteral("Remark"), 150}});
    // Creation steps: the remark and discount lists, the check box; the grid and its menu last.
    // No events run while the window is being created: the registry is still
    // waiting for it, and a second menu click must not make a second window.
    FillNameList(ui->cbbRemark, QStringLiteral("tb_Remark"));
    FillNameList(ui->cbbDiscount, QStringLiteral("tb_Discount"));
    ui->chkShowSgProduct->setChecked(
        ReadIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), true, CONFIG_INI));

    connect(ui->edtPrice, &QLineEdit::textChanged, this, &TfrmProduct::edtPriceChange);
    connect(ui->cbbDiscount, &QComboBox::currentTextChanged, this, &TfrmProduct::edtPriceChange);
    connect(ui->chkShowSgProduct, &QCheckBox::clicked, this, &TfrmProduct::chkShowSgProductClick);
    attachGrid(tvProduct, ui->layGrid);
}

TfrmProduct::~TfrmProduct() = default;

void TfrmProduct::showingSteps()
{
    BindProduct();
    RefillUnits();
    RestorecxGridStyle({grid()});
    ApplyTranslate(this, {grid()});
}

void TfrmProduct::BindProduct()
{
    BindcxGrid(grid(), QStringLiteral("select * from tb_Product order by Id"));
}

// The units are read before the box is touched. Refilling drops any typed text and selects the
// first unit if there is one.
void TfrmProduct::RefillUnits()
{
    const QStringList units = GetProUnitList();
    const QSignalBlocker block(ui->cbbProUnit);
    ui->cbbProUnit->clear();
    ui->cbbProUnit->addItems(units);
    if (ui->cbbProUnit->count() > 0) ui->cbbProUnit->setCurrentIndex(0);
}

// Runs on each change of price or discount; when DiscountPriceText returns false, the discounted
// price stays as it was, including one typed by hand.
void TfrmProduct::edtPriceChange()
{
    QString discounted;
    if (!DiscountPriceText(ui->edtPrice->text(), ui->cbbDiscount->currentText(), &discounted)) return;
    ui->edtDiscountPrice->setText(discounted);
}

void TfrmProduct::readForm()
{
    TProduct& p = m_product;
    p.Code = StoredText(ui->edtCode->text());
    p.Name = StoredText(ui->edtName->text());
    p.ProUnit = StoredText(ui->cbbProUnit->currentText());
    // An empty price is stored as 0 and an empty discount as 10, which in tenths is 100 %, the
    // full price.
    p.Price = ui->edtPrice->text().isEmpty() ? QStringLiteral("0") : ui->edtPrice->text();
    p.Discount =
        ui->cbbDiscount->currentText().isEmpty() ? QStringLiteral("10") : ui->cbbDiscount->currentText();
    p.DiscountPrice = StoredText(ui->edtDiscountPrice->text());
    p.Remark = StoredText(ui->cbbRemark->currentText());
}

// Unit, discount and m_product.id keep their values. Setting the price can recompute the
// discounted price, so that box is set after it.
void TfrmProduct::clearFields()
{
    ui->edtCode->clear();
    ui->edtName->clear();
    ui->edtPrice->setText(QStringLiteral("0"));
    ui->edtDiscountPrice->setText(QStringLiteral("0"));
    ui->cbbRemark->setCurrentIndex(-1);
    ui->cbbRemark->clearEditText();
}

bool TfrmProduct::isDuplicate()
{
    return ExistsProduct(m_product);
}

QString TfrmProduct::duplicateMessage()
{
    return QStringLiteral("提示: ") + ui->dxLayoutItem_Name->text() + QStringLiteral("已存在 ") + m_product.Name;
}

bool TfrmProduct::insertRecord() { return InsertProduct(m_product); }
bool TfrmProduct::updateRecord() { return UpdateProduct(m_product); }
bool TfrmProduct::deleteRecord() { return DeleteProduct(m_product.id); }
bool TfrmProduct::deleteAllRecords() { return DeleteAllProducts(); }

QString TfrmProduct::deleteWhat(int record) const
{
    const QString code = shownField(record, "Code"), name = shownField(record, "Name");
    return QStringLiteral("收费项目 %1").arg(code.isEmpty() ? name : QStringLiteral("%1（%2）").arg(code, name));
}

QWidget* TfrmProduct::makeImportWindow()
{
    return new TfrmImportProduct([this] { BindProduct(); }, this);
}

void TfrmProduct::chkShowSgProductClick()
{
    // AppState takes the new value at once for the running program; the ini entry is what the
    // constructor reads next time.
    AppState::ShowSgProduct = ui->chkShowSgProduct->isChecked();
    WriteIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), AppState::ShowSgProduct,
                 CONFIG_INI);
}

void TfrmProduct::showStored()
{
    const std::optional<TProduct> p = FindProduct(m_product.id);
    if (!p) return;
    ui->edtCode->setText(p->Code);
    ui->edtName->setText(p->Name);
    ui->cbbProUnit->setEditText(p->ProUnit);
    // Setting the price recomputes the discounted price; the stored one is set last.
    ui->edtPrice->setText(p->Price);
    ui->cbbDiscount->setEditText(p->Discount);
    ui->edtDiscountPrice->setText(p->DiscountPrice);
    ui->cbbRemark->setEditText(p->Remark);
}
