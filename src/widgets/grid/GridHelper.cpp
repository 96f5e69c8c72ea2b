#include "widgets/grid/GridHelper.h"

#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "core/base/AppContext.h"
#include "core/db/PgStore.h"
#include "widgets/grid/DataGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTreeView>
#include <vector>

namespace {
int selectedColumn(const TDataGrid* grid) { return grid->model()->columnIndex(QStringLiteral("Selected")); }
int keyColumn(const TDataGrid* grid) { return grid->model()->columnIndex(grid->keyField()); }
} // namespace

namespace {
// Rows read before a list shows: a screen and much scrolling. A longer result
// (on the file) shows these at once and reads the rest in the background.
constexpr int kFirstRows = 5000;
} // namespace

bool BindcxGrid(TDataGrid* grid, const QString& sql, const SqlParams& params)
{
    Query q;
    if (!GetFirstRows(q, sql, params, kFirstRows)) return false;
    if (!UsingPostgres() && q.recordCount() >= kFirstRows)
        grid->setQueryInBackground(std::move(q), sql, params);
    else
        grid->setQuery(std::move(q));
    return true;
}

QString GetcxGridKeyValue(const TDataGrid* grid)
{
    const int record = grid->focusedRecord();
    if (record < 0) return {};
    return grid->model()->recordText(record, keyColumn(grid));
}

QStringList SelectedKeys(const TDataGrid* grid)
{
    QStringList keys;
    const GridModel* m = grid->model();
    const int sel = selectedColumn(grid);
    const int key = keyColumn(grid);
    // Without a Selected column nothing can be ticked, so the list is empty rather than an error.
    if (sel < 0) return keys;
    for (int r = 0; r < m->recordCount(); ++r)
        if (m->recordText(r, sel) == QLatin1String("1")) keys << m->recordText(r, key);
    return keys;
}

void UpdatecxGridSelection(TDataGrid* grid, const QModelIndex& clicked)
{
    TReceiptMain& current = AppState::ReceiptMain;
    // Cleared before the early return below, so an empty grid does not leave the previous receipt
    // current.
    current.ReceiptNo.clear();
    current.ReceiptNos.clear();
    GridModel* m = grid->model();
    if (m->recordCount() == 0) return;
    const int record = grid->focusedRecord();
    const int sel = selectedColumn(grid);
    // Toggles only when the clicked cell belongs to the focused record, so the focus must have
    // moved to the clicked row before this call. Group and detail rows give -1 from recordOf and
    // never match.
    if (record >= 0 && clicked.isValid() && sel >= 0 && clicked.column() == sel && m->recordOf(clicked) == record)
        m->setRecordValue(record, sel, m->recordText(record, sel) == QLatin1String("1") ? 0 : 1);
    if (record >= 0) current.ReceiptNo = m->recordText(record, keyColumn(grid));
    QStringList quoted;
    for (const QString& key : SelectedKeys(grid)) quoted << QuotedSqlText(key);
    current.ReceiptNos = quoted.join(u',');
}

void SetAllSelected(TDataGrid* grid, int value)
{
    grid->finishLoading(); // every shown row, not only those read so far
    GridModel* m = grid->model();
    const int sel = selectedColumn(grid);
    if (sel < 0) return;
    const auto set = [&](int r) {
        const int v = value >= 0 ? value : (m->recordText(r, sel) == QLatin1String("1") ? 0 : 1);
        m->setRecordValue(r, sel, v);
    };
    if (value == 0) {
        for (int r = 0; r < m->recordCount(); ++r)
            set(r);
    } else {
        // A copy: ticking changes no filter, but the list must not move under the loop.
        const std::vector<int> shown = m->shownRecords();
        for (int r : shown)
            set(r);
    }
    UpdatecxGridSelection(grid, QModelIndex());
}

int HiddenSelectedCount(const TDataGrid* grid)
{
    grid->finishLoading();
    const GridModel* m = grid->model();
    const int sel = selectedColumn(grid);
    if (sel < 0) return 0;
    std::vector<char> shown(static_cast<size_t>(m->recordCount()), 0);
    for (int r : m->shownRecords())
        shown[static_cast<size_t>(r)] = 1;
    int hidden = 0;
    for (int r = 0; r < m->recordCount(); ++r)
        if (!shown[static_cast<size_t>(r)] && m->recordText(r, sel) == QLatin1String("1")) ++hidden;
    return hidden;
}

QString HiddenSelectedNote(const TDataGrid* grid)
{
    const int hidden = HiddenSelectedCount(grid);
    return hidden > 0 ? QStringLiteral("\r\r其中 %1 张当前未显示").arg(hidden) : QString();
}

QString GridLayoutFolder() { return DataPath(QStringLiteral("Grid/")); }

void SavecxGridStyle(const QList<TDataGrid*>& grids)
{
    QDir().mkdir(GridLayoutFolder());
    for (TDataGrid* g : grids) {
        const QString path = GridLayoutFolder() + g->viewName() + QStringLiteral(".ini");
        QFile::remove(path); // the file holds this layout only
        QSettings s(path, QSettings::IniFormat);
        g->saveLayout(s);
        // Writes now, so that status() below reports a failed write; otherwise writing would wait
        // for the destructor.
        s.sync();
        if (s.status() != QSettings::NoError)
            ShowErrorReport(QStringLiteral("SavecxGridStyle"), QStringLiteral("无法写入 %1").arg(path));
    }
}

void RestorecxGridStyle(const QList<TDataGrid*>& grids)
{
    QDir().mkdir(GridLayoutFolder());
    for (TDataGrid* g : grids) {
        const QString path = GridLayoutFolder() + g->viewName() + QStringLiteral(".ini");
        if (!QFile::exists(path)) continue; // never saved: the designed layout stays
        const QSettings s(path, QSettings::IniFormat);
        g->restoreLayout(s);
    }
}

void DeleteAllcxGridStyle()
{
    QDir folder(GridLayoutFolder());
    if (!folder.exists()) return;
    // Takes the whole folder with its contents; the next save or restore creates it again.
    if (!folder.removeRecursively()) {
        ShowErrorReport(QStringLiteral("DeleteAllcxGridStyle"),
                        QStringLiteral("无法删除 %1").arg(QDir::toNativeSeparators(folder.path())));
        return;
    }
    ShowDone(QStringLiteral("删除成功"));
}

bool ExportcxGrid(const QString& stem, TDataGrid* grid, bool openAfter)
{
    return ExportWorkbook(grid, stem, [&] { return grid->exportTable(stem); }, openAfter);
}
