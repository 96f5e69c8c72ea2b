#pragma once
// The developer console: the tables of the database with their creation
// statements, and a box that runs any statement typed into it. Reached only
// through the interface-text window after the daily access code.

#include "widgets/BaseFrm.h"

#include <memory>

class QTreeWidgetItem;
namespace Ui {
class frmDeveloper;
}

class TfrmDeveloper : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDeveloper(QWidget* parent = nullptr);
    ~TfrmDeveloper() override;

    void btnRefreshClick();
    void btnCleanClick();
    void btnExcuteClick();
    void tvClick(QTreeWidgetItem* node);
    void sgClick(int row);

protected:
    void FormShow() override;

private:
    std::unique_ptr<Ui::frmDeveloper> ui;
};
