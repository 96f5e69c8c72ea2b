#include "windows/settings/TranslateFrm.h"

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/receipts/MyHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
enum { ColNo, ColField, ColExpression, ColOld, ColNew, ColCount };
const QColor kChanged(Qt::red);

bool isPicture(const QString& name)
{
    return name.compare(QLatin1String("Logo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("QRCode"), Qt::CaseInsensitive) == 0;
}

// A column name as an SQL identifier: it comes from the table itself, quoted.
QString identifier(QString name) { return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"'; }
} // namespace

TfrmTranslate::TfrmTranslate(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmTranslate"));
    setWindowTitle(QStringLiteral("更改界面文字"));
    Label1 = new QLabel(QStringLiteral("操作步骤：1.更改新文字  2.点击保存按钮  3.重新打开软件"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblDeveloper = new QLabel(QStringLiteral("."), this);
    lblDeveloper->setObjectName(QStringLiteral("lblDeveloper"));
    lblDeveloper->setToolTip(QStringLiteral("打开开发者维护窗口"));
    lblEditOldText = new QLabel(QStringLiteral("."), this);
    lblEditOldText->setObjectName(QStringLiteral("lblEditOldText"));
    lblEditOldText->setToolTip(QStringLiteral("同时修改原文字"));
    chkModifyOldText = new QCheckBox(QStringLiteral("同时修改原文字"), this);
    chkModifyOldText->setObjectName(QStringLiteral("chkModifyOldText"));
    sg = new QTableWidget(0, ColCount, this);
    sg->setObjectName(QStringLiteral("sg"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));

    auto* top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(lblEditOldText);
    top->addWidget(lblDeveloper);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkModifyOldText);
    bottom->addWidget(lblMsg, 1);
    bottom->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sg, 1);
    layout->addLayout(bottom);
    resize(1080, 640);

    // Creation: titles and widths; the old-text switch stays hidden until asked for.
    sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("字段名"),
                                   QStringLiteral("显示数据模块（双击复制）"),
                                   QStringLiteral("原文字（双击此列恢复右侧新文字）"), QStringLiteral("新文字（该列可编辑）")});
    const int widths[] = {60, 0, 350, 300, 300};
    for (int c = 0; c < ColCount; ++c) sg->setColumnWidth(c, widths[c]);
    sg->setColumnHidden(ColField, true);
    sg->verticalHeader()->setVisible(false);
    sg->setSelectionBehavior(QAbstractItemView::SelectItems);
    sg->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
    chkModifyOldText->setVisible(false);

    lblDeveloper->installEventFilter(this);
    lblEditOldText->installEventFilter(this);
    connect(sg, &QTableWidget::cellDoubleClicked, this, &TfrmTranslate::sgDblClickCell);
    connect(sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling) colourRow(item->row());
    });
    connect(chkModifyOldText, &QCheckBox::toggled, this, &TfrmTranslate::updateEditable);
    connect(btnSave, &QPushButton::clicked, this, &TfrmTranslate::btnSaveClick);
}

QString TfrmTranslate::TemplateExpression(const QString& column)
{
    return QStringLiteral("[t.\"%1\"]：[d.\"%1\"]").arg(column);
}

void TfrmTranslate::FormShow()
{
    Query q;
    m_filling = true;
    sg->setRowCount(0);
    if (GetQuery(q, QStringLiteral("select * from tb_Translate order by Id")) && q.fieldCount() > 0) {
        sg->setRowCount(q.fieldCount() - 1);
        for (int r = 0; r < std::min(q.recordCount(), 2); ++r) {
            int row = 0;
            for (int c = 1; c < q.fieldCount(); ++c) {
                const QString name = q.fieldNames().at(c);
                if (isPicture(name)) continue;
                if (r == 0) {
                    auto* no = new QTableWidgetItem(QString::number(row + 1));
                    no->setTextAlignment(Qt::AlignCenter);
                    sg->setItem(row, ColNo, no);
                    sg->setItem(row, ColField, new QTableWidgetItem(name));
                    sg->setItem(row, ColExpression, new QTableWidgetItem(TemplateExpression(name)));
                    sg->setItem(row, ColOld, new QTableWidgetItem(q.asString(0, c)));
                    sg->setItem(row, ColNew, new QTableWidgetItem(QString()));
                } else {
                    sg->item(row, ColNew)->setText(q.asString(1, c));
                }
                ++row;
            }
        }
    }
    for (int row = 0; row < sg->rowCount(); ++row)
        for (int c = 0; c < ColCount; ++c)
            if (!sg->item(row, c)) sg->setItem(row, c, new QTableWidgetItem);
    m_filling = false;
    updateEditable();
    for (int row = 0; row < sg->rowCount(); ++row) colourRow(row);
}

void TfrmTranslate::updateEditable()
{
    const bool all = chkModifyOldText->isChecked();
    m_filling = true;
    for (int row = 0; row < sg->rowCount(); ++row)
        for (int c = 0; c < ColCount; ++c) {
            QTableWidgetItem* item = sg->item(row, c);
            if (!item) continue;
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (all || c == ColNew) f |= Qt::ItemIsEditable;
            item->setFlags(f);
        }
    m_filling = false;
}

void TfrmTranslate::colourRow(int row)
{
    const QTableWidgetItem* old = sg->item(row, ColOld);
    const QTableWidgetItem* now = sg->item(row, ColNew);
    if (!old || !now) return;
    const bool changed = old->text() != now->text();
    m_filling = true;
    for (int c = ColField; c < ColCount; ++c)
        if (QTableWidgetItem* item = sg->item(row, c)) item->setForeground(changed ? QBrush(kChanged) : QBrush());
    m_filling = false;
}

void TfrmTranslate::sgDblClickCell(int row, int column)
{
    if (row < 0 || row >= sg->rowCount()) return;
    if (column == ColExpression) {
        const QString text = sg->item(row, ColExpression)->text();
        QApplication::clipboard()->setText(text);
        lblMsg->setText(QStringLiteral("已复制 ") + text);
    } else if (column == ColNo || column == ColField || column == ColOld) {
        // Undo the school's change of this row.
        sg->item(row, ColNew)->setText(sg->item(row, ColOld)->text());
    }
}

void TfrmTranslate::lblEditOldTextDblClick() { chkModifyOldText->setVisible(!chkModifyOldText->isVisible()); }

void TfrmTranslate::lblDeveloperDblClick()
{
    QString code;
    if (!InputBox(QStringLiteral("请输入"), QStringLiteral("密码"), code)) return;
    if (!CheckDailyCode(code)) {
        ShowError(QStringLiteral("密码错误"));
        return;
    }
    WindowRegistry::show(QStringLiteral("frmDeveloper"));
}

void TfrmTranslate::btnSaveClick()
{
    QString script;
    SqlParams params;
    for (int row = 0; row < sg->rowCount(); ++row) {
        const QString name = sg->item(row, ColField)->text().trimmed();
        if (name.isEmpty()) continue;
        if (chkModifyOldText->isChecked()) {
            script += QStringLiteral(" update tb_Translate set %1 = ? where id = 1; ").arg(identifier(name));
            params << sg->item(row, ColOld)->text().trimmed();
        }
        script += QStringLiteral(" update tb_Translate set %1 = ? where id = 2; ").arg(identifier(name));
        params << sg->item(row, ColNew)->text();
    }
    // All rows or none: the statements run as one transaction.
    if (!script.isEmpty() && UpdateSQL(script, params))
        ShowMessage(QStringLiteral("保存成功，重新打开软件才能看到变化！"));
    else
        ShowMessage(QStringLiteral("保存失败"));
}

bool TfrmTranslate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == lblEditOldText) {
            lblEditOldTextDblClick();
            return true;
        }
        if (watched == lblDeveloper) {
            lblDeveloperDblClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}
