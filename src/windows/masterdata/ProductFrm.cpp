#include "windows/masterdata/ProductFrm.h"

#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "core/db/IniHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "windows/masterdata/ImportProductFrm.h"
#include "windows/masterdata/MasterDataParts.h"
#include "widgets/ApplyTranslate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The key as the integer the Id column holds; anything else matches no row.
QVariant idValue(const QString& id)
{
    bool ok = false;
    const qlonglong v = id.toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(id);
}
} // namespace

TfrmProduct::TfrmProduct(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmProduct"));
    setWindowTitle(QStringLiteral("收费项目"));

    auto* group = new QGroupBox(QStringLiteral("编辑"), this);
    group->setObjectName(QStringLiteral("dxLayoutGroupEdit"));
    edtCode = MakeEdit("edtCode", group);
    edtName = MakeEdit("edtName", group);
    cbbProUnit = MakeCombo("cbbProUnit", group);
    edtPrice = MakeEdit("edtPrice", group);
    edtPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtPrice->setText(QStringLiteral("0"));
    cbbDiscount = MakeCombo("cbbDiscount", group);
    cbbDiscount->setToolTip(QStringLiteral("如果不打折，请填写：10"));
    edtDiscountPrice = MakeEdit("edtDiscountPrice", group);
    edtDiscountPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtDiscountPrice->setText(QStringLiteral("0"));
    cbbRemark = MakeCombo("cbbRemark", group);
    InstallPriceKeyFilter(edtPrice);
    InstallPriceKeyFilter(edtDiscountPrice);

    const struct
    {
        const char16_t* caption;
        const char* name;
        QWidget* control;
    } fields[] = {{u"收费编号", "dxLayoutItem_Code", edtCode},
                  {u"收费名称", "dxLayoutItem_Name", edtName},
                  {u"单位", "dxLayoutItem_ProUnit", cbbProUnit},
                  {u"原价", "dxLayoutItem_Price", edtPrice},
                  {u"折扣", "dxLayoutItem_Discount", cbbDiscount},
                  {u"折后价", "dxLayoutItem_DiscountPrice", edtDiscountPrice},
                  {u"备注", "dxLayoutItem_Remark", cbbRemark}};
    auto* form = new QGridLayout;
    int i = 0;
    for (const auto& f : fields) {
        QLabel* caption = MakeCaption(QString::fromUtf16(f.caption), f.name, group);
        caption->setBuddy(f.control);
        if (f.control == edtName) dxLayoutItem_Name = caption;
        form->addWidget(caption, i / 2, (i % 2) * 2);
        form->addWidget(f.control, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    chkShowSgProduct = new QCheckBox(QStringLiteral("【收据编辑】界面显示快速选择产品列表"), group);
    chkShowSgProduct->setObjectName(QStringLiteral("chkShowSgProduct"));

    QHBoxLayout* buttons = MakeButtonRow(QStringLiteral("提示"), group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(form);
    groupLayout->addWidget(chkShowSgProduct);
    groupLayout->addLayout(buttons);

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

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group);
    outer->addWidget(tvProduct, 1);
    resize(1100, 640);

    // Creation steps: the grid's menu, the remark and discount lists, the check box.
    pmList = AttachGridMenu(tvProduct, this);
    // No events run while the window is being created: the registry is still
    // waiting for it, and a second menu click must not make a second window.
    FillNameList(cbbRemark, QStringLiteral("tb_Remark"));
    FillNameList(cbbDiscount, QStringLiteral("tb_Discount"));
    chkShowSgProduct->setChecked(
        ReadIniBool(QStringLiteral("Main"), QStringLiteral("ShowSgProduct"), true, CONFIG_INI));

    connect(edtPrice, &QLineEdit::textChanged, this, &TfrmProduct::edtPriceChange);
    connect(cbbDiscount, &QComboBox::currentTextChanged, this, &TfrmProduct::edtPriceChange);
    connect(chkShowSgProduct, &QCheckBox::clicked, this, &TfrmProduct::chkShowSgProductClick);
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
    BindcxGrid(tvProduct, QStringLiteral("select * from tb_Product"));
}

void TfrmProduct::RefillUnits()
{
    const QStringList units = GetProUnitList();
    const QSignalBlocker block(cbbProUnit);
    cbbProUnit->clear();
    cbbProUnit->addItems(units);
    if (cbbProUnit->count() > 0) cbbProUnit->setCurrentIndex(0);
}

void TfrmProduct::edtPriceChange()
{
    QString discounted;
    if (!DiscountPriceText(edtPrice->text(), cbbDiscount->currentText(), &discounted)) return;
    edtDiscountPrice->setText(discounted);
}

void TfrmProduct::readForm()
{
    TProduct& p = m_product;
    p.Code = StoredText(edtCode->text());
    p.Name = StoredText(edtName->text());
    p.ProUnit = StoredText(cbbProUnit->currentText());
    p.Price = edtPrice->text().isEmpty() ? QStringLiteral("0") : edtPrice->text();
    p.Discount = cbbDiscount->currentText().isEmpty() ? QStringLiteral("10") : cbbDiscount->currentText();
    p.DiscountPrice = StoredText(edtDiscountPrice->text());
    p.Remark = StoredText(cbbRemark->currentText());
}

void TfrmProduct::clearFields()
{
    edtCode->clear();
    edtName->clear();
    edtPrice->setText(QStringLiteral("0"));
    edtDiscountPrice->setText(QStringLiteral("0"));
    cbbRemark->setCurrentIndex(-1);
    cbbRemark->clearEditText();
}

void TfrmProduct::btnAddClick()
{
    readForm();
    if (ExistsProduct(m_product)) {
        lblMsg->setText(QStringLiteral("提示: ") + dxLayoutItem_Name->text() + QStringLiteral("已存在 ") +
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
    const TProduct& p = m_product;
    if (!UpdateSQL(
            QStringLiteral("update tb_Product set Code = ?, Name = ?, ProUnit = ?, Price = ?, Discount = ?, "
                           "DiscountPrice = ?, Remark = ?\r\nwhere Id = ?"),
            {p.Code, p.Name, p.ProUnit, p.Price, p.Discount, p.DiscountPrice, p.Remark, idValue(p.id)})) {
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
    if (!MayDeleteData() || !ConfirmDelete()) return;
    if (!DeleteSQL(QStringLiteral("delete from tb_Product where Id = ?"), {idValue(m_product.id)})) {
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
    if (!DeleteSQL(QStringLiteral("delete from tb_Product"))) {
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
    AppState::ShowSgProduct = chkShowSgProduct->isChecked();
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
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_Product where Id = ?"), {idValue(m_product.id)}) ||
        q.recordCount() == 0)
        return;
    const auto field = [&q](const char* name) { return q.asString(0, QString::fromLatin1(name)); };
    edtCode->setText(field("Code"));
    edtName->setText(field("Name"));
    cbbProUnit->setEditText(field("ProUnit"));
    // Setting the price recomputes the discounted price; the stored one is set last.
    edtPrice->setText(field("Price"));
    cbbDiscount->setEditText(field("Discount"));
    edtDiscountPrice->setText(field("DiscountPrice"));
    cbbRemark->setEditText(field("Remark"));
}
