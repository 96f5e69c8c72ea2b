#pragma once
// What the student and fee-item windows share: their buttons' states, the
// grid's pop-up menu, the rights check and the questions before deleting.

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;
class TDataGrid;

// The Name of every row of a lookup table (from code), first entry selected, as
// BindComboBox fills it but without letting events run: for lists filled while
// a window is being created. A failed query leaves the list as it was.
void FillNameList(QComboBox* cbb, const QString& table);

// The text itself, but never a null string: a null string would be stored as NULL,
// which equals nothing in a duplicate check.
inline QString StoredText(const QString& v)
{
    return v.isNull() ? QStringLiteral("") : v;
}

// The status line and the nine buttons of the student and fee-item windows,
// and the button states the two windows share.
struct TMasterButtons
{
    enum class State
    {
        Initial,
        Editing,
        Browsing
    };
    // The status line and buttons of a window's form, which names them alike.
    template <class Form> void TakeButtons(const Form& form)
    {
        lblMsg = form.lblMsg;
        btnRefresh = form.btnRefresh;
        btnImport = form.btnImport;
        btnExport = form.btnExport;
        btnDeleteAll = form.btnDeleteAll;
        btnDelete = form.btnDelete;
        btnClean = form.btnClean;
        btnCancel = form.btnCancel;
        btnEdit = form.btnEdit;
        btnAdd = form.btnAdd;
    }
    // Adding except while editing; saving an edit and cancelling only then.
    void setState(State state);

    QLabel* lblMsg = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnDeleteAll = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClean = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnAdd = nullptr;
};

// The grid's right-click menu pmList: "展开节点", "收拢节点", "保存显示格式" and
// "恢复显示格式" (the last two for this grid's layout file).
QMenu* AttachGridMenu(TDataGrid* grid, QWidget* owner);

// Ordinary users may not delete: they get the hint and false.
bool MayDeleteData();
// "确定要删除 <what> 吗？" (without what: the plain question).
bool ConfirmDelete(const QString& what = QString());
bool ConfirmDeleteAll();

// The key typed into a price box, or QChar(0) when it is swallowed: backspace,
// digits, one "." and a "-" only as the first character of an empty box.
void PriceKeyPress(const QString& text, QChar& key);
void InstallPriceKeyFilter(QLineEdit* edit);
