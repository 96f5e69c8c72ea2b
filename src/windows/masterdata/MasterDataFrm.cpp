#include "windows/masterdata/MasterDataFrm.h"

#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

TfrmMasterData::TfrmMasterData(AfterDelete afterDelete, QWidget* parent)
    : TfrmBase(parent), m_afterDelete(afterDelete)
{
}

void TfrmMasterData::attachGrid(TDataGrid* grid, QBoxLayout* place)
{
    m_grid = grid;
    m_grid->setKeyField(QStringLiteral("Id"));
    pmList = AttachGridMenu(m_grid, this);
    place->addWidget(m_grid);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmMasterData::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmMasterData::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmMasterData::btnDeleteClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TfrmMasterData::btnDeleteAllClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmMasterData::btnCleanClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMasterData::btnCancelClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmMasterData::btnRefreshClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmMasterData::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmMasterData::btnImportClick);
    connect(m_grid, &TDataGrid::cellClicked, this, &TfrmMasterData::gridCellClick);
    connect(m_grid, &TDataGrid::cellDoubleClicked, this, &TfrmMasterData::gridCellDblClick);
    setState(State::Initial);
}

void TfrmMasterData::FormShow()
{
    QMetaObject::invokeMethod(this, &TfrmMasterData::showingSteps, Qt::QueuedConnection);
}

QString TfrmMasterData::shownField(int record, const char* field) const
{
    return record >= 0 ? m_grid->model()->fieldValue(record, QString::fromLatin1(field)).toString().trimmed()
                       : QString();
}

void TfrmMasterData::btnAddClick()
{
    readForm();
    if (isDuplicate()) {
        lblMsg->setText(duplicateMessage());
        return;
    }
    if (!insertRecord()) {
        lblMsg->setText(QStringLiteral("提示: 增加失败"));
        return;
    }
    bind();
    afterChange();
    clearFields();
    lblMsg->setText(QStringLiteral("提示: 增加成功"));
}

void TfrmMasterData::btnEditClick()
{
    readForm();
    if (!updateRecord()) {
        lblMsg->setText(QStringLiteral("提示: 修改失败"));
        return;
    }
    clearFields();
    setState(State::Browsing);
    bind();
    afterChange();
    lblMsg->setText(QStringLiteral("提示: 修改成功"));
}

void TfrmMasterData::btnDeleteClick()
{
    if (!MayDeleteData() || !ConfirmDelete(deleteWhat(m_grid->focusedRecord()))) return;
    if (!deleteRecord()) {
        lblMsg->setText(QStringLiteral("提示: 删除失败"));
        return;
    }
    afterRemoval(QStringLiteral("提示: 删除成功"));
}

void TfrmMasterData::btnDeleteAllClick()
{
    if (!MayDeleteData() || !ConfirmDeleteAll()) return;
    if (!deleteAllRecords()) {
        lblMsg->setText(QStringLiteral("提示: 全部删除失败"));
        return;
    }
    afterRemoval(QStringLiteral("提示: 全部删除成功"));
}

void TfrmMasterData::afterRemoval(const QString& message)
{
    bind();
    clearFields();
    afterChange();
    if (m_afterDelete == AfterDelete::Browse) setState(State::Browsing);
    lblMsg->setText(message);
}

void TfrmMasterData::btnCleanClick()
{
    clearFields();
}

void TfrmMasterData::btnCancelClick()
{
    clearFields();
    setState(State::Browsing);
}

void TfrmMasterData::btnRefreshClick()
{
    bind();
}

void TfrmMasterData::btnExportClick()
{
    ExportcxGrid(windowTitle(), m_grid, true);
}

void TfrmMasterData::btnImportClick()
{
    if (!m_import) m_import = makeImportWindow();
    m_import->show();
    m_import->raise();
    m_import->activateWindow();
}

void TfrmMasterData::gridCellClick()
{
    currentKey() = GetcxGridKeyValue(m_grid);
}

void TfrmMasterData::gridCellDblClick()
{
    setState(State::Editing);
    currentKey() = GetcxGridKeyValue(m_grid);
    showStored();
}
