#include "windows/history/AuditFrm.h"
#include "ui_AuditFrm.h"

#include "core/base/AppContext.h"
#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "widgets/grid/GridHelper.h"
#include "widgets/WindowRegistry.h"
#include "windows/history/LogFrm.h"
#include "windows/history/ReceiptGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace {

// Columns of AuditHeader(): the day, the number, the kind, the amount.
constexpr int kDayColumn = 0, kNumberColumn = 1, kKindColumn = 2, kAmountColumn = 6;

// Totals are known by this text in the number column, so it must equal what AuditRows writes
// there. A row too short to have the column counts as no total.
bool isTotalRow(const QStringList& row) { return row.value(kNumberColumn) == QStringLiteral("合计"); }

QColor colourOf(const QString& kind)
{
    // A refund's kind starts with 退费; a void one stays red.
    if (kind.startsWith(QStringLiteral("退费")))
        return kind.contains(AuditKindText(AuditKind::Void)) ? QColor(Qt::red) : RefundColour();
    if (kind == AuditKindText(AuditKind::Void)) return QColor(Qt::red);
    if (kind == AuditKindText(AuditKind::Gap)) return QColor(0xC0, 0x60, 0x00);
    if (kind == AuditKindText(AuditKind::InBin) || kind == AuditKindText(AuditKind::Removed))
        return QColor(0x80, 0x30, 0x90);
    return QColor();
}

} // namespace

TfrmAudit::TfrmAudit(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmAudit>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    const QDate today = Now().date();
    // The default period runs from the first of the current month to today: on the 17th, the 1st
    // to the 17th.
    ui->dtpFrom->setDate(QDate(today.year(), today.month(), 1));
    ui->dtpTo->setDate(today);
    ui->tblAudit->setColumnCount(static_cast<int>(AuditHeader().size()));
    ui->tblAudit->setHorizontalHeaderLabels(AuditHeader());
    ui->tblAudit->horizontalHeader()->setStretchLastSection(true);
    ui->tblAudit->verticalHeader()->hide();
    connect(ui->btnAudit, &QPushButton::clicked, this, &TfrmAudit::btnAuditClick);
    connect(ui->btnExport, &QPushButton::clicked, this, &TfrmAudit::btnExportClick);
    connect(ui->btnPrint, &QPushButton::clicked, this, &TfrmAudit::btnPrintClick);
    connect(ui->tblAudit, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { showTrail(row); });
}

void TfrmAudit::showTrail(int row)
{
    // The table row serves as an index into m_rows, which holds because fillTable writes both in
    // the same order. Sorting the table on its own would open the wrong receipt.
    if (row < 0 || row >= m_rows.size() || isTotalRow(m_rows.at(row))) return;
    const QString receiptNo = m_rows.at(row).value(kNumberColumn).trimmed();
    if (receiptNo.isEmpty()) return;
    auto* log = WindowRegistry::get<TfrmReceiptLog>(QStringLiteral("frmReceiptLog"));
    if (!log) return;
    log->show();
    log->raise();
    log->ShowReceipt(receiptNo);
}

// Defined here because the unique_ptr needs the complete Ui::frmAudit to delete it, and the header
// merely declares that class.
TfrmAudit::~TfrmAudit() = default;

void TfrmAudit::FormShow() { btnAuditClick(); }

QString TfrmAudit::periodText() const
{
    return DateText(ui->dtpFrom->date()) + QStringLiteral(" 至 ") + DateText(ui->dtpTo->date());
}

void TfrmAudit::btnAuditClick()
{
    if (ui->dtpFrom->date() > ui->dtpTo->date()) {
        ShowHint(QStringLiteral("开始日期不能晚于结束日期"));
        return;
    }
    {
        const BusyCursor busy;
        if (!AuditNumbers(ui->dtpFrom->date(), ui->dtpTo->date(), &m_days)) m_days.clear();
    }
    m_rows = AuditRows(m_days);
    fillTable();
    int gaps = 0, removed = 0, receipts = 0, unclosed = 0;
    for (const AuditDay& d : m_days) {
        gaps += d.gaps;
        removed += d.removed;
        receipts += d.receipts;
        unclosed += d.closed() ? 0 : 1;
    }
    QString msg = m_days.isEmpty() ? QStringLiteral("%1 没有收据").arg(periodText())
                                   : QStringLiteral("%1：%2 天，%3 张收据，缺号 %4 个，已彻底删除 %5 张")
                                         .arg(periodText())
                                         .arg(m_days.size())
                                         .arg(receipts)
                                         .arg(gaps)
                                         .arg(removed);
    if (unclosed > 0) msg += QStringLiteral("，%1 天未日结").arg(unclosed);
    // Whatever the period: a number stored twice needs looking into.
    if (const QStringList twice = DuplicateReceiptNos(); !twice.isEmpty())
        msg += QStringLiteral("\n单据号重复：") + twice.join(QStringLiteral("、"));
    ui->lblMsg->setText(msg);
}

void TfrmAudit::fillTable()
{
    QTableWidget* t = ui->tblAudit;
    t->setUpdatesEnabled(false);
    t->clearContents();
    // The rows must exist before the loop, as setItem ignores a cell outside the table.
    t->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QStringList& row = m_rows.at(r);
        const bool total = isTotalRow(row);
        const QColor colour = colourOf(row.value(kKindColumn));
        for (int c = 0; c < row.size(); ++c) {
            // An empty amount stays blank instead of going through MoneyText.
            auto* item = new QTableWidgetItem(c == kAmountColumn && !row.at(c).isEmpty() ? MoneyText(row.at(c))
                                                                                          : row.at(c));
            if (c == kAmountColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (total) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
                item->setBackground(QColor(0xEE, 0xF2, 0xF8));
            } else if (colour.isValid() && c >= kNumberColumn && c <= kKindColumn) {
                item->setForeground(colour);
            }
            t->setItem(r, c, item);
        }
    }
    t->resizeColumnsToContents();
    t->setUpdatesEnabled(true);
}

void TfrmAudit::btnExportClick()
{
    if (m_rows.isEmpty()) {
        ShowHint(QStringLiteral("没有可导出的内容"));
        return;
    }
    ExportWorkbook(this, QStringLiteral("单据号审计"), [this] { return exportTable(); }, false);
}

XlsTable TfrmAudit::exportTable() const
{
    XlsTable table;
    table.sheetName = QStringLiteral("单据号审计");
    table.header = AuditHeader();
    table.columns.resize(table.header.size());
    table.columns[kAmountColumn].kind = XlsKind::Money;
    for (const QStringList& row : m_rows) {
        QVariantList cells;
        for (int c = 0; c < row.size(); ++c) {
            // Amounts as numbers the workbook can add up; the counts likewise.
            bool number = false;
            const qlonglong whole = row.at(c).toLongLong(&number);
            if (c == kAmountColumn && !row.at(c).isEmpty())
                cells << row.at(c).toDouble();
            else if (c > kAmountColumn && c < kAmountColumn + 4 && number)
                cells << whole;
            else
                cells << (row.at(c).isEmpty() ? QVariant() : QVariant(row.at(c)));
        }
        table.rows << cells;
    }
    return table;
}

bool TfrmAudit::printTo(QPrinter* printer) const
{
    // In "100%" the sign is followed by ">" and not a digit, so arg() fills %1 alone.
    QString html = QStringLiteral("<h3 align=center>单据号审计　%1</h3>"
                                  "<table border=1 cellspacing=0 cellpadding=3 width=100%><tr>")
                       .arg(periodText().toHtmlEscaped());
    for (const QString& caption : AuditHeader()) html += QStringLiteral("<th>%1</th>").arg(caption.toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const QStringList& row : m_rows) {
        const bool total = isTotalRow(row);
        html += total ? QStringLiteral("<tr bgcolor=#eef2f8>") : QStringLiteral("<tr>");
        const QColor colour = colourOf(row.value(kKindColumn));
        for (int c = 0; c < row.size(); ++c) {
            // Cell text is escaped so that a "<" or "&" in it prints as itself and does not break
            // the table.
            QString text = row.at(c).toHtmlEscaped();
            if (c == kAmountColumn && !row.at(c).isEmpty()) text = MoneyText(row.at(c));
            if (total) text = QStringLiteral("<b>%1</b>").arg(text);
            else if (colour.isValid() && c == kKindColumn)
                text = QStringLiteral("<font color=%1>%2</font>").arg(colour.name(), text);
            html += (c == kAmountColumn ? QStringLiteral("<td align=right>%1</td>") : QStringLiteral("<td>%1</td>"))
                        .arg(text);
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p>打印时间：%1</p>").arg(DateTimeText(Now()));
    QTextDocument doc;
    QFont font(DialogFontFamily());
    font.setPointSizeF(7.5);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    // Set here as well as before the dialog, so a printer from any other caller prints landscape
    // too, and a portrait choice made in the dialog is overridden.
    printer->setPageOrientation(QPageLayout::Landscape);
    doc.print(printer);
    // The state is read after printing, so an error that arises during the job also returns false.
    return printer->printerState() != QPrinter::Error;
}

void TfrmAudit::btnPrintClick()
{
    if (m_rows.isEmpty()) {
        ShowHint(QStringLiteral("没有可打印的内容"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog is created so that it opens with landscape chosen.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印单据号审计"));
    if (dialog.exec() != QDialog::Accepted) return;
    if (!printTo(&printer)) ShowError(QStringLiteral("打印失败：无法使用打印机“%1”").arg(printer.printerName()));
}
