#pragma once
// Fee items from a workbook: 收费编号 … 备注 in columns A … G.

#include "windows/masterdata/ImportBaseFrm.h"

class TfrmImportProduct : public TfrmImportBase
{
    Q_OBJECT
public:
    TfrmImportProduct(std::function<void()> rebind, QWidget* parent);
};
