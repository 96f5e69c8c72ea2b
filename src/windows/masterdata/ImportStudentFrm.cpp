/*
 * Sets up the shared import window for students: kind, caption and object name.
 */
#include "windows/masterdata/ImportStudentFrm.h"

TfrmImportStudent::TfrmImportStudent(std::function<void()> rebind, QWidget* parent)
    : TfrmImportBase(ImportKind::Students, QStringLiteral("批量导入学生信息"), std::move(rebind), parent)
{
    setObjectName(QStringLiteral("frmImportStudent"));
}
