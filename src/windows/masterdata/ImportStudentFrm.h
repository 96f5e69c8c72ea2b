#pragma once
// Students from a workbook: 学校信息 … 上课地点 in columns A … J.

#include "windows/masterdata/ImportBaseFrm.h"

class TfrmImportStudent : public TfrmImportBase
{
    Q_OBJECT
public:
    TfrmImportStudent(std::function<void()> rebind, QWidget* parent);
};
