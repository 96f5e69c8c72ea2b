#include "windows/masterdata/ImportBaseFrm.h"

#include "widgets/Messages.h"
#include "widgets/ProgressDialog.h"
#include "widgets/Shell.h"
#include "core/masterdata/ImportHelper.h"
#include "core/xls/XlsReader.h"
#include "ui_ImportBaseFrm.h"

#include <QCoreApplication>

namespace {
QTableWidgetItem* rowNumberItem(int number)
{
    auto* item = new QTableWidgetItem(QString::number(number));
    item->setFlags(Qt::ItemIsEnabled); // the fixed column is not edited
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QString resultLine(int total, int success, int duplicate)
{
    return QStringLiteral("导入结果: 总数 %1，成功 %2，重复 %3").arg(total).arg(success).arg(duplicate);
}
} // namespace

TfrmImportBase::TfrmImportBase(ImportKind kind, const QString& caption, std::function<void()> rebind,
                               QWidget* parent)
    : TfrmBase(parent), ui(std::make_unique<Ui::frmImportBase>()), m_kind(kind),
      m_fields(static_cast<int>(ImportColumns(kind).size())), m_rebind(std::move(rebind))
{
    ui->setupUi(this);
    setWindowTitle(caption);
    // A form file cannot hold a carriage return; the instructions keep their CR LF.
    ui->Label1->setText(ui->Label1->text().replace(u'\n', QStringLiteral("\r\n")));
    // The staging grid: the row numbers, then one column per field of the kind.
    ui->sg->setColumnCount(m_fields + 1);
    ui->sg->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("行号")));
    ui->sg->setColumnWidth(0, 50);

    connect(ui->btnSelect, &QPushButton::clicked, this, &TfrmImportBase::btnSelectClick);
    connect(ui->btnImport, &QPushButton::clicked, this, &TfrmImportBase::btnImportClick);
    connect(ui->btnOpenPath, &QPushButton::clicked, this, &TfrmImportBase::btnOpenPathClick);
}

TfrmImportBase::~TfrmImportBase() = default;

void TfrmImportBase::btnSelectClick()
{
    if (m_busy) return;
    const QString path = GetOpenFileName(this, windowTitle(), ImportTemplateFolder(),
                                         QStringLiteral("Excel 工作簿 (*.xlsx *.xls);;所有文件 (*)"));
    if (path.isEmpty()) return;
    ui->edtExcel->setText(path);
    LoadWorkbook(path);
}

bool TfrmImportBase::LoadWorkbook(const QString& path)
{
    ImportRows staged;
    {
        WorkbookSheet sheet;
        QString error;
        if (!ReadWorkbookFirstSheet(path, &sheet, &error)) {
            ShowError(error);
            return false;
        }
        staged = StagingRows(sheet, m_fields);
    }
    const int columns = staged.columns;
    const int dataRows = static_cast<int>(staged.rows.size());

    // Items only where a cell holds something: an empty cell reads as empty text
    // and gets its item when edited, so filling takes as long as the cells do.
    ui->sg->setUpdatesEnabled(false);
    ui->sg->clear();
    ui->sg->setColumnCount(columns + 1);
    ui->sg->setRowCount(dataRows);
    for (int c = 0; c < columns; ++c)
        ui->sg->setHorizontalHeaderItem(c + 1, new QTableWidgetItem(staged.title.value(c)));
    for (int r = 0; r < dataRows; ++r) {
        const QStringList& cells = staged.rows.at(r);
        ui->sg->setItem(r, 0, rowNumberItem(r + 1));
        for (int c = 0; c < cells.size(); ++c)
            if (!cells.at(c).isEmpty()) ui->sg->setItem(r, c + 1, new QTableWidgetItem(cells.at(c)));
    }
    m_hasTitleRow = columns > 0;
    ui->sg->setUpdatesEnabled(true);

    ui->lblMsg->setText(QStringLiteral("总数：") + QString::number(dataRows));
    ui->sg->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("行号")));
    ui->sg->setColumnWidth(0, 50);
    return true;
}

// Returns exactly m_fields texts, from column 1 on: a 3-column sheet read for 7 fields gives 4
// empty strings at the end.
QStringList TfrmImportBase::rowCells(int row) const
{
    QStringList cells;
    cells.reserve(m_fields);
    for (int c = 1; c <= m_fields; ++c) {
        const QTableWidgetItem* item = c < ui->sg->columnCount() ? ui->sg->item(row, c) : nullptr;
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

QStringList TfrmImportBase::titleCells() const
{
    QStringList cells;
    cells.reserve(m_fields);
    for (int c = 1; c <= m_fields; ++c) {
        const QTableWidgetItem* item = c < ui->sg->columnCount() ? ui->sg->horizontalHeaderItem(c) : nullptr;
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

// btnSelectClick and btnImportClick test the flag themselves, so a direct call during a run also
// returns at once.
void TfrmImportBase::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->btnSelect, ui->btnImport, ui->chkFirstTitle, ui->sg})
        w->setEnabled(!busy);
}

void TfrmImportBase::btnImportClick()
{
    if (m_busy) return;
    // Disabling the grid takes the focus from a cell still being edited, which
    // commits its new text before the rows are read.
    setBusy(true);
    const int total = ui->sg->rowCount();
    bool cancelled = false;
    {
        TImportRun run(m_kind);
        TProgressDialog progress(QStringLiteral("正在导入 %1 行…").arg(total), this);
        if (!ui->chkFirstTitle->isChecked() && m_hasTitleRow) run.add(titleCells());
        for (int r = 0; r < total && !cancelled; ++r) {
            run.add(rowCells(r));
            cancelled = !progress.step(r + 1, total);
            if ((r + 1) % kBatchRows == 0 && r + 1 < total && !cancelled) {
                // The window repaints meanwhile; clicks wait until the end, so
                // nothing changes the grid or starts a second run meanwhile.
                ui->lblMsg->setText(resultLine(total, run.succeeded(), run.duplicates()));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        if (cancelled) {
            run.cancel();
            ui->lblMsg->setText(QStringLiteral("导入已取消，没有保存任何记录"));
        } else {
            run.commit();
            ui->lblMsg->setText(resultLine(total, run.succeeded(), run.duplicates()));
        }
    }
    setBusy(false);
    if (m_rebind && !cancelled) m_rebind();
}

void TfrmImportBase::btnOpenPathClick()
{
    OpenWithShell(ImportTemplateFolder());
}
