#include "windows/history/ClosingFrm.h"
#include "ui_ClosingFrm.h"

#include "core/base/AppContext.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/settings/ExportFolder.h"
#include "core/users/DailyCode.h"
#include "core/users/Accounts.h"
#include "core/xls/XlsWriter.h"
#include "report/ClosingReport.h"
#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "widgets/grid/GridHelper.h"
#include "windows/designer/DesignerFrm.h"
#include "windows/report/PreviewFrm.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

namespace {

QTableWidgetItem* cell(const QString& text, bool number, bool bold = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}

QString moneyOrEmpty(bool has, const Decimal& d)
{
    return has ? MoneyText(d) : QString();
}


} // namespace

TfrmClosing::TfrmClosing(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmClosing>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    ui->tblSlip->setColumnCount(static_cast<int>(ClosingHeader().size()));
    ui->tblSlip->setHorizontalHeaderLabels(ClosingHeader());
    ui->tblSlip->verticalHeader()->hide();
    ui->tblSlip->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tblChanges->setColumnCount(5);
    ui->tblChanges->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("单据编号"),
                                               QStringLiteral("操作人"), QStringLiteral("操作"),
                                               QStringLiteral("变动")});
    ui->tblChanges->verticalHeader()->hide();
    ui->tblChanges->horizontalHeader()->setStretchLastSection(true);
    ui->lblMsg->setStyleSheet(QStringLiteral("color: #C00000;"));
    connect(ui->dtpDay, &QDateEdit::dateChanged, this, [this] {
        fillOperators();
        btnStatClick();
    });
    connect(ui->cbbOperator, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) btnStatClick();
    });
    connect(ui->btnStat, &QPushButton::clicked, this, &TfrmClosing::btnStatClick);
    connect(ui->tblSlip, &QTableWidget::cellChanged, this, &TfrmClosing::countedChanged);
    connect(ui->btnConfirm, &QPushButton::clicked, this, &TfrmClosing::btnConfirmClick);
    connect(ui->btnPreview, &QPushButton::clicked, this, [this] { printSlip(true); });
    connect(ui->btnPrint, &QPushButton::clicked, this, [this] { printSlip(false); });
    connect(ui->btnExport, &QPushButton::clicked, this, &TfrmClosing::btnExportClick);
    connect(ui->btnDesign, &QPushButton::clicked, this, &TfrmClosing::btnDesignClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmClosing::~TfrmClosing() = default;

void TfrmClosing::FormShow()
{
    ui->btnDesign->setVisible(IsAdmin(AppState::CurrentUser));
    {
        const QSignalBlocker block(ui->dtpDay);
        ui->dtpDay->setDate(Now().date());
    }
    fillOperators();
    btnStatClick();
}

void TfrmClosing::fillOperators()
{
    m_filling = true;
    const QString me = AppState::CurrentUser.Realname;
    ui->cbbOperator->clear();
    // Everyone closes their own day; administrators anyone's, or everyone's at once.
    if (IsAdmin(AppState::CurrentUser)) {
        ui->cbbOperator->addItem(QStringLiteral("全部操作员"), QString());
        for (const QString& name : ClosingOperators(ui->dtpDay->date()))
            ui->cbbOperator->addItem(name, name);
    }
    if (ui->cbbOperator->findData(me) < 0) ui->cbbOperator->addItem(me, me);
    ui->cbbOperator->setCurrentIndex(ui->cbbOperator->findData(me));
    ui->cbbOperator->setEnabled(IsAdmin(AppState::CurrentUser));
    m_filling = false;
}

void TfrmClosing::btnStatClick()
{
    {
        const BusyCursor busy;
        ComputeClosingSlip(ui->dtpDay->date(), ui->cbbOperator->currentData().toString(), &m_slip);
    }
    m_closingNo.clear();
    ui->lblMsg->clear();
    fillSlip();
}

void TfrmClosing::fillSlip()
{
    m_filling = true;
    QTableWidget* t = ui->tblSlip;
    t->clearContents();
    t->setRowCount(static_cast<int>(m_slip.lines.size()) + 1);
    for (int r = 0; r < m_slip.lines.size(); ++r) {
        const ClosingPayLine& l = m_slip.lines.at(r);
        t->setItem(r, ColPaytype, cell(l.mixed ? l.paytype + QStringLiteral("（合付）") : l.paytype, false));
        t->setItem(r, ColReceipts, cell(QString::number(l.receipts), true));
        t->setItem(r, ColReceived, cell(MoneyText(l.received), true));
        t->setItem(r, ColRefunds, cell(QString::number(l.refunds), true));
        t->setItem(r, ColRefunded, cell(MoneyText(l.refunded), true));
        t->setItem(r, ColExpected, cell(MoneyText(l.expected()), true, true));
        auto* counted = new QTableWidgetItem(l.counted ? FixedText(l.countedAmount) : QString());
        counted->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counted->setBackground(QColor(0xFF, 0xFB, 0xE6));
        t->setItem(r, ColCounted, counted);
        t->setItem(r, ColDifference, cell(moneyOrEmpty(l.counted, l.difference()), true));
    }
    QTableWidget* c = ui->tblChanges;
    c->clearContents();
    c->setRowCount(static_cast<int>(m_slip.changes.size()));
    for (int r = 0; r < m_slip.changes.size(); ++r) {
        const ClosingChange& ch = m_slip.changes.at(r);
        const QStringList texts{ch.time, ch.receiptNo, ch.user, ch.action, ClosingChangeText(ch)};
        for (int k = 0; k < texts.size(); ++k)
            c->setItem(r, k, cell(texts.at(k), false));
    }
    c->resizeColumnsToContents();
    ui->lblChanges->setText(m_slip.hasLast ? QStringLiteral("上次日结（%1）后的变动：%2 项")
                                                 .arg(m_slip.lastClosingNo)
                                                 .arg(m_slip.changes.size())
                                           : QStringLiteral("上次日结后的变动：本日尚未日结"));
    m_filling = false;
    showTotals();
}

void TfrmClosing::showTotals()
{
    m_filling = true;
    QTableWidget* t = ui->tblSlip;
    const int total = static_cast<int>(m_slip.lines.size());
    const bool counted = m_slip.anyCounted();
    const QStringList texts{QStringLiteral("合计"),
                            QString::number(m_slip.receipts),
                            MoneyText(m_slip.received),
                            QString::number(m_slip.refunds),
                            MoneyText(m_slip.refunded),
                            MoneyText(m_slip.expected()),
                            moneyOrEmpty(counted, m_slip.counted()),
                            moneyOrEmpty(counted, m_slip.difference())};
    for (int k = 0; k < texts.size(); ++k)
        t->setItem(total, k, cell(texts.at(k), k > 0, true));
    for (int r = 0; r < total; ++r) {
        const ClosingPayLine& l = m_slip.lines.at(r);
        t->item(r, ColDifference)->setText(moneyOrEmpty(l.counted, l.difference()));
        t->item(r, ColDifference)
            ->setForeground(l.counted && !l.difference().isZero() ? QColor(0xC0, 0, 0) : QColor());
    }
    QString summary =
        QStringLiteral("%1　收据 %2 张，退费 %3 张；作废 %4 张 %5 元，回收站 %6 张 %7 元（不计入应交）")
            .arg(ClosingTitle(m_slip))
            .arg(m_slip.receipts)
            .arg(m_slip.refunds)
            .arg(m_slip.voided)
            .arg(MoneyText(m_slip.voidedAmount))
            .arg(m_slip.inBin)
            .arg(MoneyText(m_slip.binAmount));
    if (m_slip.removed > 0) summary += QStringLiteral("，已彻底删除 %1 张").arg(m_slip.removed);
    summary += QStringLiteral("\n起止单号：%1　缺号：%2")
                   .arg(m_slip.firstNo.isEmpty() ? QStringLiteral("（无）")
                                                 : m_slip.firstNo + QStringLiteral(" 至 ") + m_slip.lastNo,
                        m_slip.gaps == 0 ? QStringLiteral("无")
                                         : QStringLiteral("%1 个（%2）")
                                               .arg(m_slip.gaps)
                                               .arg(m_slip.gapTexts.join(QStringLiteral("、"))));
    summary += QStringLiteral("\n应交合计：¥%1").arg(MoneyText(m_slip.expected()));
    if (m_slip.hasLast)
        summary += QStringLiteral("　上次日结 %1：%2 于 %3，应交 ¥%4")
                       .arg(m_slip.lastClosingNo, m_slip.lastClosedBy, m_slip.lastClosedTime,
                            MoneyText(m_slip.lastExpected));
    if (!m_closingNo.isEmpty()) summary += QStringLiteral("\n已确认日结：%1").arg(m_closingNo);
    ui->lblSummary->setText(summary);
    m_filling = false;
}

void TfrmClosing::countedChanged(int row, int column)
{
    if (m_filling || column != ColCounted || row < 0 || row >= m_slip.lines.size()) return;
    const QString problem = SetCountedAmount(&m_slip, row, ui->tblSlip->item(row, column)->text());
    if (!problem.isEmpty()) SetCountedAmount(&m_slip, row, QString());
    ui->lblMsg->setText(problem);
    showTotals();
}

void TfrmClosing::btnConfirmClick()
{
    if (!m_closingNo.isEmpty()) {
        ShowHint(QStringLiteral("这张日结单已经确认（%1）").arg(m_closingNo));
        return;
    }
    QString question = QStringLiteral("确认 %1 的日结？\r\r应交 %2 元")
                           .arg(ClosingTitle(m_slip), MoneyText(m_slip.expected()));
    question += m_slip.anyCounted() ? QStringLiteral("，实点 %1 元，差额 %2 元。")
                                          .arg(MoneyText(m_slip.counted()), MoneyText(m_slip.difference()))
                                    : QStringLiteral("，没有填写实点金额。");
    question += QStringLiteral("\r确认后的日结记录不能更改；之后改动这一天的收据须由管理员填写原因。");
    if (!ShowConfirm(question)) return;
    QString no, message;
    SaveResult result;
    {
        const BusyCursor busy;
        result = ConfirmClosing(m_slip, ui->edtRemark->text(), &no, &message);
    }
    if (result == SaveResult::Refused) {
        ShowHint(message);
        return;
    }
    if (result != SaveResult::Saved) return; // reported
    m_closingNo = no;
    showTotals();
    if (ShowConfirm(QStringLiteral("日结已确认，日结单号 %1。现在打印日结单吗？").arg(no))) printSlip(false);
}

bool TfrmClosing::printSlip(bool preview)
{
    const QString path = report::ClosingTemplatePath();
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("找不到日结单模板：%1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    report::DataSources data;
    report::PreparedReport prepared;
    QString message;
    report::LoadClosingData(m_slip, m_closingNo, &data);
    if (report::PrepareClosingReport(path, data, &prepared, &message) !=
        report::ReceiptReportResult::Prepared) {
        ShowError(message);
        return false;
    }
    if (!preview) return report::PrintPrepared(prepared, this);
    TfrmPreview dialog(prepared, this);
    dialog.setDocumentName(QStringLiteral("日结单") + DateText(m_slip.day));
    bool printed = false;
    connect(&dialog, &TfrmPreview::printed, this, [&printed] { printed = true; });
    dialog.exec();
    return printed;
}

void TfrmClosing::btnExportClick()
{
    const QString stem = QStringLiteral("日结单");
    const QString proposed = QDir(ExportFolder()).filePath(ExportFileName(stem));
    QString path = GetSaveFileName(this, QStringLiteral("导出"), proposed, QStringLiteral("Excel (*.xls)"));
    if (path.trimmed().isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xls");
    XlsTable table;
    table.sheetName = stem;
    table.header = ClosingHeader();
    table.rows << QVariantList{ClosingTitle(m_slip),
                               m_closingNo.isEmpty() ? QStringLiteral("未确认") : m_closingNo};
    for (const QStringList& row : ClosingRows(m_slip)) {
        QVariantList cells;
        for (int c = 0; c < row.size(); ++c) {
            // Counts and amounts as numbers the workbook can add up; notes as text.
            bool number = false;
            const double value = row.at(c).toDouble(&number);
            if (number && c > 0)
                cells << value;
            else
                cells << (row.at(c).isEmpty() ? QVariant() : QVariant(row.at(c)));
        }
        table.rows << cells;
    }
    QString error;
    if (!WriteXls(path, table, &error)) {
        ShowGeneralError(error);
        return;
    }
    RememberExportFolder(path);
    ShowExported(path, false);
}

void TfrmClosing::btnDesignClick()
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能修改模板"));
        return;
    }
    const QString path = report::ClosingTemplatePath();
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("找不到日结单模板：%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    DesignTemplate(path, this, report::ClosingDataFields(), &report::LoadSampleClosingData,
                   QStringLiteral("日结单"));
}
