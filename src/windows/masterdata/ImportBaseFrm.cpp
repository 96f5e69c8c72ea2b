#include "windows/masterdata/ImportBaseFrm.h"

#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "core/db/AppContext.h"
#include "core/xls/XlsReader.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* makeLabel(const QString& caption, const char* name, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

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
    : TfrmBase(parent), m_kind(kind), m_fields(static_cast<int>(ImportColumns(kind).size())),
      m_rebind(std::move(rebind))
{
    setWindowTitle(caption);

    Label1 = makeLabel(QStringLiteral("使用说明: 模板为一个Excel文件，默认保存在本软件根目录下。\r\n"
                                      "找到该文件，然后按照格式录入需要批量导入的数据，最后在这里选择模板，"
                                      "点击[开始导入]按钮。"),
                       "Label1", this);
    Label1->setWordWrap(true);
    dxLayoutItemExcel = makeLabel(QStringLiteral("选择模板:"), "dxLayoutItemExcel", this);
    edtExcel = new QLineEdit(this);
    edtExcel->setObjectName(QStringLiteral("edtExcel"));
    edtExcel->setReadOnly(true);
    dxLayoutItemExcel->setBuddy(edtExcel);
    btnSelect = makeButton(QStringLiteral("..."), "btnSelect", this);
    btnSelect->setFixedWidth(32);
    dxLayoutItemFirstTitle = makeLabel(QStringLiteral("导入选项:"), "dxLayoutItemFirstTitle", this);
    chkFirstTitle = new QCheckBox(QStringLiteral("第一行是标题，不导入"), this);
    chkFirstTitle->setObjectName(QStringLiteral("chkFirstTitle"));
    chkFirstTitle->setChecked(true);
    lblMsg = makeLabel(QStringLiteral("导入结果: 总数: 0"), "lblMsg", this);
    btnImport = makeButton(QStringLiteral("开始导入"), "btnImport", this);
    btnOpenPath = makeButton(QStringLiteral("打开模板目录"), "btnOpenPath", this);

    dxLayoutGroupGrid = new QGroupBox(QStringLiteral("待导入"), this);
    dxLayoutGroupGrid->setObjectName(QStringLiteral("dxLayoutGroupGrid"));
    sg = new QTableWidget(0, m_fields + 1, dxLayoutGroupGrid);
    sg->setObjectName(QStringLiteral("sg"));
    sg->verticalHeader()->setVisible(false);
    sg->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("行号")));
    sg->setColumnWidth(0, 50);
    auto* gridLayout = new QVBoxLayout(dxLayoutGroupGrid);
    gridLayout->addWidget(sg);

    auto* form = new QGridLayout;
    form->addWidget(dxLayoutItemExcel, 0, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(edtExcel, 1);
    fileRow->addWidget(btnSelect);
    form->addLayout(fileRow, 0, 1);
    form->addWidget(dxLayoutItemFirstTitle, 1, 0);
    form->addWidget(chkFirstTitle, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblMsg, 1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnOpenPath);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Label1);
    outer->addLayout(form);
    outer->addLayout(buttons);
    outer->addWidget(dxLayoutGroupGrid, 1);
    resize(900, 560);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmImportBase::btnSelectClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmImportBase::btnImportClick);
    connect(btnOpenPath, &QPushButton::clicked, this, &TfrmImportBase::btnOpenPathClick);
}

void TfrmImportBase::btnSelectClick()
{
    if (m_busy) return;
    const QString path =
        GetOpenFileName(this, windowTitle(), ProgramDir(), QStringLiteral("Excel 97-2003 (*.xls)"));
    if (path.isEmpty()) return;
    edtExcel->setText(path);
    LoadWorkbook(path);
}

bool TfrmImportBase::LoadWorkbook(const QString& path)
{
    QList<QStringList> rows;
    QString error;
    if (!ReadXlsFirstSheet(path, &rows, &error)) {
        ShowError(error);
        return false;
    }
    int columns = 0;
    for (const QStringList& r : std::as_const(rows))
        columns = std::max(columns, static_cast<int>(r.size()));
    const int dataRows = std::max(0, static_cast<int>(rows.size()) - 1);

    sg->setUpdatesEnabled(false);
    sg->clear();
    sg->setColumnCount(columns + 1);
    sg->setRowCount(dataRows);
    for (int c = 0; c < columns; ++c)
        sg->setHorizontalHeaderItem(c + 1,
                                    new QTableWidgetItem(rows.isEmpty() ? QString() : rows.first().value(c)));
    for (int r = 0; r < dataRows; ++r) {
        const QStringList& cells = rows.at(r + 1);
        sg->setItem(r, 0, rowNumberItem(r + 1));
        for (int c = 0; c < columns; ++c)
            sg->setItem(r, c + 1, new QTableWidgetItem(cells.value(c)));
    }
    m_hasTitleRow = !rows.isEmpty();
    sg->setUpdatesEnabled(true);

    lblMsg->setText(QStringLiteral("总数：") + QString::number(dataRows));
    sg->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("行号")));
    sg->setColumnWidth(0, 50);
    return true;
}

QStringList TfrmImportBase::rowCells(int row) const
{
    QStringList cells;
    cells.reserve(m_fields);
    for (int c = 1; c <= m_fields; ++c) {
        const QTableWidgetItem* item = c < sg->columnCount() ? sg->item(row, c) : nullptr;
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

QStringList TfrmImportBase::titleCells() const
{
    QStringList cells;
    cells.reserve(m_fields);
    for (int c = 1; c <= m_fields; ++c) {
        const QTableWidgetItem* item = c < sg->columnCount() ? sg->horizontalHeaderItem(c) : nullptr;
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

void TfrmImportBase::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{btnSelect, btnImport, chkFirstTitle, sg})
        w->setEnabled(!busy);
}

void TfrmImportBase::btnImportClick()
{
    if (m_busy) return;
    // Disabling the grid takes the focus from a cell still being edited, which
    // commits its new text before the rows are read.
    setBusy(true);
    const int total = sg->rowCount();
    {
        TImportRun run(m_kind);
        if (!chkFirstTitle->isChecked() && m_hasTitleRow) run.add(titleCells());
        for (int r = 0; r < total; ++r) {
            run.add(rowCells(r));
            if ((r + 1) % kBatchRows == 0 && r + 1 < total) {
                // Between batches the window repaints; clicks wait until the end,
                // so nothing changes the grid or starts a second run meanwhile.
                run.commit();
                lblMsg->setText(resultLine(total, run.succeeded(), run.duplicates()));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        run.commit();
        lblMsg->setText(resultLine(total, run.succeeded(), run.duplicates()));
    }
    setBusy(false);
    if (m_rebind) m_rebind();
}

void TfrmImportBase::btnOpenPathClick()
{
    OpenWithShell(ProgramDir());
}
