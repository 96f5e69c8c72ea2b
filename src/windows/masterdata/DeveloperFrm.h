#pragma once
// The developer console: the tables of the database with their creation
// statements, and a box that runs any statement typed into it. Reached only
// through the interface-text window after the daily access code.

#include "widgets/BaseFrm.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmDeveloper : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDeveloper(QWidget* parent = nullptr);

    void btnRefreshClick();
    void btnCleanClick();
    void btnExcuteClick();
    void tvClick(QTreeWidgetItem* node);
    void sgClick(int row);

protected:
    void FormShow() override;

private:
    QLabel* itemMsg;
    QLabel* lblMsg;
    QPushButton* btnRefresh;
    QPushButton* btnClean;
    QPushButton* btnExcute;
    QPlainTextEdit* mmSQL;
    QTreeWidget* tv;
    QTableWidget* sg;
};
