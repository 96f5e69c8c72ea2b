#pragma once
// The lookup-list window: one table of names (ID, Name) edited in a small
// dialog. Twelve instances share it, each given its table and column caption;
// the status and discount lists add a little behaviour of their own.
//
// After every change the drop-down lists showing the same table in the receipt
// entry window (registry key "frmEdit") and the history window ("frmList") are
// refilled, but only where those windows already exist. The box searched for is
// "cbb" + the table name without "tb_" (cbbSchool for tb_School). A window that
// fills such a box its own way provides
//     Q_INVOKABLE void Fill<name without tb_>Box();
// and is called instead: the history window's FillStatusBox() ("全部状态" first,
// then the names, "全部状态" selected). The history window also provides
//     Q_INVOKABLE void InitPopupStatus();
// which rebuilds its "修改单据状态为" submenu from tb_Status; the status list
// calls it after every change attempt.

#include "widgets/BaseFrm.h"

#include <memory>

namespace Ui {
class frmBaseData;
}

// The current item of a lookup-list window.
struct TBaseData
{
    QString Id;
    QString Name;
};

// Refills the linked drop-down lists of table in the entry and history windows
// (see above); windows not created yet and boxes of another kind are skipped.
void RefreshLinkedCombos(const QString& tableName);

class TfrmBaseData : public TfrmBase
{
    Q_OBJECT
public:
    // tableName comes from code (a tb_ identifier), never from input.
    TfrmBaseData(const QString& tableName, const QString& fieldCaption, QWidget* parent = nullptr);
    ~TfrmBaseData() override;

    const QString& TableName() const { return m_tableName; }
    const QString& FieldCaption() const { return m_fieldCaption; }
    const TBaseData& CurrentItem() const { return m_item; }

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    void btnCleanClick();
    void sgClick(int row);
    void LoadList();
    void RefreshLinkedCombos();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs after each of add, edit, delete and delete all, whatever the outcome.
    virtual void AfterChangeAttempt() {}

    std::unique_ptr<Ui::frmBaseData> ui;

private:
    bool addItem();
    bool editItem();
    bool deleteItem();
    bool deleteAll();
    bool validate();
    void setItemChosen(bool chosen);
    void afterRemovingChange(const QString& message);
    void fitNameColumn();

    QString m_tableName;
    QString m_fieldCaption;
    TBaseData m_item;
    bool m_loading = false;
};

// Receipt statuses: the edit box is captioned "单据状态", and every change
// attempt has the history window rebuild its status submenu.
class TfrmStatus : public TfrmBaseData
{
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);

protected:
    void AfterChangeAttempt() override;
};

// Discount rates in tenths ("8.8" = 88 %): the name box is a number box.
class TfrmDiscount : public TfrmBaseData
{
    Q_OBJECT
public:
    explicit TfrmDiscount(QWidget* parent = nullptr);
};

// Registers the twelve lookup lists under "BaseData:<table>".
void RegisterBaseDataWindows();
