#include "windows/masterdata/MasterDataParts.h"

#include "widgets/Messages.h"
#include "widgets/PopupMenu.h"
#include "widgets/Shell.h"
#include "core/db/ADOHelper.h"
#include "core/base/AppContext.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/users/Accounts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

void FillNameList(QComboBox* cbb, const QString& table)
{
    Query q;
    // The table name is joined into the statement because SQL takes no bound parameter in that
    // place.
    if (!GetQuery(q, QStringLiteral("select * from ") + table + QStringLiteral(" order by ID"))) return;
    cbb->clear();
    for (int r = 0; r < q.recordCount(); ++r)
        cbb->addItem(q.asString(r, QStringLiteral("Name")));
    if (cbb->count() > 0) cbb->setCurrentIndex(0);
}

QMenu* AttachGridMenu(TDataGrid* grid, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("pmList"));
    AddMenuEntries(menu,
                   {{"mniExpand", u"展开节点", 1},
                    {"mniCollapse", u"收拢节点", 2},
                    {"mniSaveCxGridStyle", u"保存显示格式", 3},
                    {"mniRestoreCxGridStyle", u"恢复显示格式", 4}},
                   [grid](int tag) {
                       switch (tag) {
                       case 1: grid->expandAll(); break;
                       case 2: grid->collapseAll(); break;
                       case 3: SavecxGridStyle({grid}); break;
                       case 4: RestorecxGridStyle({grid}); break;
                       }
                   });
    PopupOnRightClick(menu, grid->view());
    return menu;
}

bool MayDeleteData()
{
    if (IsAdmin(AppState::CurrentUser)) return true;
    ShowHint(QStringLiteral("只有管理员权限才能删除数据"));
    return false;
}

bool ConfirmDelete(const QString& what)
{
    // The question names what goes, so that a wrong row is noticed before it is gone.
    const QString named = what.trimmed().isEmpty() ? QString() : u' ' + what.trimmed() + u' ';
    return ShowConfirm(QStringLiteral("确定要删除%1吗？\r\r选【是(Y)】继续删除，选【否(N)】取消操作").arg(named));
}

bool ConfirmDeleteAll()
{
    return ShowConfirm(
        QStringLiteral("将删除全部数据，删除后不能恢复！\r\r选【是(Y)】继续删除，选【否(N)】取消操作"));
}

// text has to be the content before the key: after "12.5" a second "." becomes QChar(0), while "7"
// passes unchanged.
void PriceKeyPress(const QString& text, QChar& key)
{
    const char16_t c = key.unicode();
    if (c == u'\b' || (c >= u'0' && c <= u'9')) return;
    if (c == u'.' && !text.contains(u'.')) return;
    if (c == u'-' && text.isEmpty()) return;
    key = QChar(0);
}

void InstallPriceKeyFilter(QLineEdit* edit)
{
    InstallKeyPressRule(edit, PriceKeyPress);
}

// Initial and Browsing give the same buttons, and deleting stays possible in every state.
// TakeButtons must have set the pointers first.
void TMasterButtons::setState(State state)
{
    btnAdd->setEnabled(state != State::Editing);
    btnEdit->setEnabled(state == State::Editing);
    btnCancel->setEnabled(state == State::Editing);
    btnDelete->setEnabled(true);
}
