/*
 * Sets up the shared import window for fee items: kind, caption and object name.
 */
#include "windows/masterdata/ImportProductFrm.h"

TfrmImportProduct::TfrmImportProduct(std::function<void()> rebind, QWidget* parent)
    : TfrmImportBase(ImportKind::Products, QStringLiteral("批量导入收费项目"), std::move(rebind), parent)
{
    setObjectName(QStringLiteral("frmImportProduct"));
}
