#include "windows/masterdata/ProductFrm.h"

#include "core/base/AppContext.h"
#include "core/base/IniHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "windows/masterdata/ImportProductFrm.h"
#include "windows/masterdata/MasterDataParts.h"
#include "widgets/ApplyTranslate.h"
#include "ui_ProductFrm.h"

#include <QMenu>

TfrmProduct::TfrmProduct(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmProduct>())
{
    ui->setupUi(this);
    TakeButtons(*ui);
    InstallPriceKeyFilter(ui->edtPrice);
    InstallPriceKeyFilter(ui->edtDiscountPrice);
    // The list only offers: completing a typed "9" to "9.5" would store another discount.
    ui->cbbDiscount->setCompleter(nullptr);

    tvProduct = new TDataGrid(QStringLiteral("tvProduct"), this);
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
    tvProduct->setKeyField(QStringLiteral("Id"));
    ui->layGrid->addWidget(tvProduct);

    // Creation steps: the grid's menu, the remark and discount lists, the check box.
    pmList = AttachGridMenu(tvProduct, this);
    // No events run while the window is being created: the registry is still
    // waiting for it, and a second menu click must not make a second window.
    FillNameList(ui->cbbRemark, QStringLiteral("tb_Remark"));
    FillNameList(ui->cbbDiscount, QStringLiteral("tb_Discount"));
    ui->chkShowSgProduct->setChecked(
        ReadIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), true, CONFIG_INI));

    connect(ui->edtPrice, &QLineEdit::textChanged, this, &TfrmProduct::edtPriceChange);
    connect(ui->cbbDiscount, &QComboBox::currentTextChanged, this, &TfrmProduct::edtPriceChange);
    connect(ui->chkShowSgProduct, &QCheckBox::clicked, this, &TfrmProduct::chkShowSgProductClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmProduct::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmProduct::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmProduct::btnDeleteClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TfrmProduct::btnDeleteAllClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmProduct::btnCleanClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProduct::btnCancelClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmProduct::btnRefreshClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmProduct::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmProduct::btnImportClick);
    connect(tvProduct, &TDataGrid::cellClicked, this, &TfrmProduct::tvProductCellClick);
    connect(tvProduct, &TDataGrid::cellDoubleClicked, this, &TfrmProduct::tvProductCellDblClick);
    setState(State::Initial);
}

TfrmProduct::~TfrmProduct() = default;

void TfrmProduct::FormShow()
{
    // Filling the units lets events run, which must not happen inside the show itself.
    QMetaObject::invokeMethod(this, &TfrmProduct::showingSteps, Qt::QueuedConnection);
}

void TfrmProduct::showingSteps()
{
    BindProduct();
    RefillUnits();
    RestorecxGridStyle({tvProduct});
    ApplyTranslate(this, {tvProduct});
}

void TfrmProduct::BindProduct()
{
    BindcxGrid(tvProduct, QStringLiteral("select * from tb_Product order by Id"));
}

void TfrmProduct::RefillUnits()
{
    const QStringList units = GetProUnitList();
    const QSignalBlocker block(ui->cbbProUnit);
    ui->cbbProUnit->clear();
    ui->cbbProUnit->addItems(units);
    if (ui->cbbProUnit->count() > 0) ui->cbbProUnit->setCurrentIndex(0);
}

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
    p.Price = ui->edtPrice->text().isEmpty() ? QStringLiteral("0") : ui->edtPrice->text();
    p.Discount =
        ui->cbbDiscount->currentText().isEmpty() ? QStringLiteral("10") : ui->cbbDiscount->currentText();
    p.DiscountPrice = StoredText(ui->edtDiscountPrice->text());
    p.Remark = StoredText(ui->cbbRemark->currentText());
}

void TfrmProduct::clearFields()
{
    ui->edtCode->clear();
    ui->edtName->clear();
    ui->edtPrice->setText(QStringLiteral("0"));
    ui->edtDiscountPrice->setText(QStringLiteral("0"));
    ui->cbbRemark->setCurrentIndex(-1);
    ui->cbbRemark->clearEditText();
}

void TfrmProduct::btnAddClick()
{
    readForm();
    if (ExistsProduct(m_product)) {
        lblMsg->setText(QStringLiteral("提示: ") + ui->dxLayoutItem_Name->text() + QStringLiteral("已存在 ") +
                        m_product.Name);
        return;
    }
    if (!InsertProduct(m_product)) {
        lblMsg->setText(QStringLiteral("提示: 增加失败"));
        return;
    }
    BindProduct();
    RefillUnits();
    clearFields();
    lblMsg->setText(QStringLiteral("提示: 增加成功"));
}

void TfrmProduct::btnEditClick()
{
    readForm();
    if (!UpdateProduct(m_product)) {
        lblMsg->setText(QStringLiteral("提示: 修改失败"));
        return;
    }
    clearFields();
    setState(State::Browsing);
    BindProduct();
    RefillUnits();
    lblMsg->setText(QStringLiteral("提示: 修改成功"));
}

void TfrmProduct::btnDeleteClick()
{
    const int record = tvProduct->focusedRecord();
    const auto shown = [this, record](const char* field) {
        return record >= 0 ? tvProduct->model()->fieldValue(record, QString::fromLatin1(field)).toString().trimmed()
                           : QString();
    };
    const QString code = shown("Code"), name = shown("Name");
    if (!MayDeleteData() ||
        !ConfirmDelete(QStringLiteral("收费项目 %1").arg(code.isEmpty() ? name : QStringLiteral("%1（%2）").arg(code, name))))
        return;
    if (!DeleteProduct(m_product.id)) {
        lblMsg->setText(QStringLiteral("提示: 删除失败"));
        return;
    }
    BindProduct();
    clearFields();
    RefillUnits();
    lblMsg->setText(QStringLiteral("提示: 删除成功"));
}

void TfrmProduct::btnDeleteAllClick()
{
    if (!MayDeleteData() || !ConfirmDeleteAll()) return;
    if (!DeleteAllProducts()) {
        lblMsg->setText(QStringLiteral("提示: 全部删除失败"));
        return;
    }
    BindProduct();
    RefillUnits();
    clearFields();
    lblMsg->setText(QStringLiteral("提示: 全部删除成功"));
}

void TfrmProduct::btnCleanClick()
{
    clearFields();
}

void TfrmProduct::btnCancelClick()
{
    clearFields();
    setState(State::Browsing);
}

void TfrmProduct::btnRefreshClick()
{
    BindProduct();
}

void TfrmProduct::btnExportClick()
{
    ExportcxGrid(windowTitle(), tvProduct, true);
}

void TfrmProduct::btnImportClick()
{
    if (!m_import) m_import = new TfrmImportProduct([this] { BindProduct(); }, this);
    m_import->show();
    m_import->raise();
    m_import->activateWindow();
}

void TfrmProduct::chkShowSgProductClick()
{
    AppState::ShowSgProduct = ui->chkShowSgProduct->isChecked();
    WriteIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), AppState::ShowSgProduct,
                 CONFIG_INI);
}

void TfrmProduct::tvProductCellClick()
{
    m_product.id = GetcxGridKeyValue(tvProduct);
}

void TfrmProduct::tvProductCellDblClick()
{
    setState(State::Editing);
    m_product.id = GetcxGridKeyValue(tvProduct);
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
