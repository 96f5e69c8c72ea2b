#pragma once
// The student list: ten fields edited in the group "编辑" and the grid tvStudent.
// Most fields are picked from lookup lists but stored as plain text, so renaming a
// lookup entry never changes a stored student. A delete returns to browsing.

#include "core/base/Records.h"
#include "windows/masterdata/MasterDataFrm.h"

#include <memory>

namespace Ui {
class frmStudent;
}

class TfrmStudent : public TfrmMasterData
{
    Q_OBJECT
public:
    explicit TfrmStudent(QWidget* parent = nullptr);
    ~TfrmStudent() override;

    const TStudent& CurrentStudent() const { return m_student; }

    void BindStudent();

protected:
    void showingSteps() override;
    void bind() override { BindStudent(); }
    void readForm() override;
    void clearFields() override;
    void showStored() override;
    QString& currentKey() override { return m_student.id; }
    bool isDuplicate() override;
    QString duplicateMessage() override;
    bool insertRecord() override;
    bool updateRecord() override;
    bool deleteRecord() override;
    bool deleteAllRecords() override;
    QString deleteWhat(int record) const override;
    QWidget* makeImportWindow() override;

private:
    QList<QWidget*> fieldControls() const;

    std::unique_ptr<Ui::frmStudent> ui;
    TStudent m_student; // the row last clicked (id) and the fields last read
};
