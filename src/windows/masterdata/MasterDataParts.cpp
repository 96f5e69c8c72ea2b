#include "windows/masterdata/MasterDataParts.h"

#include "widgets/Messages.h"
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
    const auto add = [menu](const char16_t* caption, const char* name, auto action) {
        QAction* a = menu->addAction(QString::fromUtf16(caption));
        a->setObjectName(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, menu, action);
    };
    add(u"展开节点", "mniExpand", [grid] { grid->expandAll(); });
    add(u"收拢节点", "mniCollapse", [grid] { grid->collapseAll(); });
    add(u"保存显示格式", "mniSaveCxGridStyle", [grid] { SavecxGridStyle({grid}); });
    add(u"恢复显示格式", "mniRestoreCxGridStyle", [grid] { RestorecxGridStyle({grid}); });
    QTreeView* view = grid->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [menu, view](const QPoint& pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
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

void TMasterButtons::setState(State state)
{
    btnAdd->setEnabled(state != State::Editing);
    btnEdit->setEnabled(state == State::Editing);
    btnCancel->setEnabled(state == State::Editing);
    btnDelete->setEnabled(true);
}
