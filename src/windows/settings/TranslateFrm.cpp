#include "windows/settings/TranslateFrm.h"
#include "core/users/Accounts.h"

#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/settings/Wordings.h"
#include "core/base/AppContext.h"
#include "core/users/DailyCode.h"
#include "ui_TranslateFrm.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>

namespace {
// ColField holds the raw column name. It is hidden, but btnSaveClick builds its statements from
// it, so it must stay filled. The widths in the constructor follow this order.
enum { ColNo, ColField, ColExpression, ColOld, ColNew, ColCount };
const QColor kChanged(Qt::red);

// Columns matched here get no grid row, so they are neither shown as text nor written back by a
// save. Case is ignored: logo and LOGO match too.
bool isPicture(const QString& name)
{
    return name.compare(QLatin1String("Logo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("QRCode"), Qt::CaseInsensitive) == 0;
}

} // namespace

TfrmTranslate::TfrmTranslate(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmTranslate>())
{
    ui->setupUi(this);
    // Creation: widths; the old-text switch stays hidden until asked for.
    const int widths[] = {60, 0, 350, 300, 300};
    for (int c = 0; c < ColCount; ++c)
        ui->sg->setColumnWidth(c, widths[c]);
    ui->sg->setColumnHidden(ColField, true);
    ui->chkModifyOldText->setVisible(false);

    // Double clicks on these two arrive through eventFilter, which tells them apart by pointer.
    ui->lblDeveloper->installEventFilter(this);
    ui->lblEditOldText->installEventFilter(this);
    connect(ui->sg, &QTableWidget::cellDoubleClicked, this, &TfrmTranslate::sgDblClickCell);
    // Colouring an item raises itemChanged as well, so without the m_filling test colourRow would
    // re-enter itself through this handler.
    connect(ui->sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling) colourRow(item->row());
    });
    connect(ui->chkModifyOldText, &QCheckBox::toggled, this, &TfrmTranslate::updateEditable);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmTranslate::btnSaveClick);
}

TfrmTranslate::~TfrmTranslate() = default;

QString TfrmTranslate::TemplateExpression(const QString& column)
{
    return QStringLiteral("[t.\"%1\"]：[d.\"%1\"]").arg(column);
}

void TfrmTranslate::FormShow()
{
    Query q;
    m_filling = true;
    ui->sg->setRowCount(0);
    if (GetQuery(q, QStringLiteral("select * from tb_Translate order by Id")) && q.fieldCount() > 0) {
        // One row for each field after the first is an upper bound, since pictures are skipped.
        // With 12 fields, two of them pictures, 11 rows are made, 9 are filled and 2 stay over at
        // the bottom.
        ui->sg->setRowCount(q.fieldCount() - 1);
        // Record 0 builds the rows and gives the old text; record 1 only fills the new column.
        // Both passes skip the same fields, so a row number means the same field in each. Saving
        // addresses these records as id 1 and id 2, so those must be the first two in Id order.
        for (int r = 0; r < std::min(q.recordCount(), 2); ++r) {
            int row = 0;
            for (int c = 1; c < q.fieldCount(); ++c) {
                const QString name = q.fieldNames().at(c);
                if (isPicture(name)) continue;
                if (r == 0) {
                    auto* no = new QTableWidgetItem(QString::number(row + 1));
                    no->setTextAlignment(Qt::AlignCenter);
                    ui->sg->setItem(row, ColNo, no);
                    ui->sg->setItem(row, ColField, new QTableWidgetItem(name));
                    ui->sg->setItem(row, ColExpression, new QTableWidgetItem(TemplateExpression(name)));
                    ui->sg->setItem(row, ColOld, new QTableWidgetItem(q.asString(0, c)));
                    ui->sg->setItem(row, ColNew, new QTableWidgetItem(QString()));
                } else {
                    ui->sg->item(row, ColNew)->setText(q.asString(1, c));
                }
                ++row;
            }
        }
    }
    // Rows left over get empty items, so later code can read any cell without a null check.
    // btnSaveClick recognises such a row by its empty name.
    for (int row = 0; row < ui->sg->rowCount(); ++row)
        for (int c = 0; c < ColCount; ++c)
            if (!ui->sg->item(row, c)) ui->sg->setItem(row, c, new QTableWidgetItem);
    m_filling = false;
    updateEditable();
    for (int row = 0; row < ui->sg->rowCount(); ++row)
        colourRow(row);
}

// The new text can always be typed in, the other columns only while the old-text switch is
// checked. It has to run after each fill, because a fresh QTableWidgetItem is editable by default.
void TfrmTranslate::updateEditable()
{
    const bool all = ui->chkModifyOldText->isChecked();
    // setFlags raises itemChanged too, though no text changes, so the handler is kept quiet here.
    m_filling = true;
    for (int row = 0; row < ui->sg->rowCount(); ++row)
        for (int c = 0; c < ColCount; ++c) {
            QTableWidgetItem* item = ui->sg->item(row, c);
            if (!item) continue;
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (all || c == ColNew) f |= Qt::ItemIsEditable;
            item->setFlags(f);
        }
    m_filling = false;
}

// The texts are compared exactly, spaces and case included. When they are equal again, the default
// brush takes the red away.
void TfrmTranslate::colourRow(int row)
{
    const QTableWidgetItem* old = ui->sg->item(row, ColOld);
    const QTableWidgetItem* now = ui->sg->item(row, ColNew);
    if (!old || !now) return;
    const bool changed = old->text() != now->text();
    // The flag is cleared at the end, not restored to its former value, so a call in the middle of
    // a fill would end the suppression too early.
    m_filling = true;
    for (int c = ColField; c < ColCount; ++c)
        if (QTableWidgetItem* item = ui->sg->item(row, c))
            item->setForeground(changed ? QBrush(kChanged) : QBrush());
    m_filling = false;
}

// A double click on the expression copies it, and one on the number or the old text puts the old
// text back into the new column. That setText raises itemChanged, which also removes the red. On
// the new text nothing is done here, which leaves the cell to its editor.
void TfrmTranslate::sgDblClickCell(int row, int column)
{
    if (row < 0 || row >= ui->sg->rowCount()) return;
    if (column == ColExpression) {
        const QString text = ui->sg->item(row, ColExpression)->text();
        QApplication::clipboard()->setText(text);
        ui->lblMsg->setText(QStringLiteral("已复制 ") + text);
    } else if (column == ColNo || column == ColField || column == ColOld) {
        // Undo the school's change of this row.
        ui->sg->item(row, ColNew)->setText(ui->sg->item(row, ColOld)->text());
    }
}

void TfrmTranslate::lblEditOldTextDblClick()
{
    // Only the visibility flips. A switch hidden while checked stays checked, and btnSaveClick
    // goes by the check mark.
    ui->chkModifyOldText->setVisible(!ui->chkModifyOldText->isVisible());
}

void TfrmTranslate::lblDeveloperDblClick()
{
    // The console runs any statement: the super administrator's alone.
    if (!IsSuperAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有超级管理员才能使用开发者工具"));
        return;
    }
    // The lock is tested before the prompt, so no code can be entered while it holds.
    if (DailyCodeLocked()) {
        ShowError(DailyCodeLockedText());
        return;
    }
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
    QList<Wording> wordings;
    for (int row = 0; row < ui->sg->rowCount(); ++row) {
        const QString name = ui->sg->item(row, ColField)->text().trimmed();
        if (name.isEmpty()) continue;
        wordings.append({name, ui->sg->item(row, ColOld)->text().trimmed(), ui->sg->item(row, ColNew)->text()});
    }
    // All rows or none.
    if (SaveWordings(wordings, ui->chkModifyOldText->isChecked()))
        ShowMessage(QStringLiteral("保存成功，重新打开软件才能看到变化！"));
    else
        ShowMessage(QStringLiteral("保存失败"));
}

// Returning true consumes the double click; all other events go on to the base class.
bool TfrmTranslate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ui->lblEditOldText) {
            lblEditOldTextDblClick();
            return true;
        }
        if (watched == ui->lblDeveloper) {
            lblDeveloperDblClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}
