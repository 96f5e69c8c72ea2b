#include "windows/history/RefundFrm.h"
#include "ui_RefundFrm.h"

#include "core/base/AppContext.h"
#include "core/masterdata/BaseHelper.h"
#include "core/receipts/Numerals.h"
#include "core/receipts/ReceiptNumbering.h"
#include "core/settings/TemplateList.h"
#include "core/users/DailyCode.h"
#include "core/users/Accounts.h"
#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/history/ListFrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

namespace {

// An amount worked out from the quantity, not typed: the store works it out
// again from what the line holds when it stores the refund.
constexpr int kWorkedOut = Qt::UserRole + 1;

QTableWidgetItem* fixedItem(const QString& text, bool number)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* askItem()
{
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setBackground(QColor(0xFF, 0xFB, 0xE6));
    return item;
}

} // namespace

TfrmRefund::TfrmRefund(TfrmList* list) : TfrmBase(list), ui(std::make_unique<Ui::frmRefund>()), m_list(list)
{
    ui->setupUi(this);
    ui->tblLines->setColumnCount(ColumnCount);
    ui->tblLines->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("收费名称"), QStringLiteral("单位"), QStringLiteral("数量"),
         QStringLiteral("实收小计"), QStringLiteral("已退数量"), QStringLiteral("已退金额"),
         QStringLiteral("可退数量"), QStringLiteral("可退金额"), QStringLiteral("退费数量"),
         QStringLiteral("退费金额")});
    ui->tblLines->verticalHeader()->hide();
    ui->tblLines->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    connect(ui->tblLines, &QTableWidget::cellChanged, this, &TfrmRefund::cellChanged);
    connect(ui->btnAll, &QPushButton::clicked, this, &TfrmRefund::btnAllClick);
    connect(ui->btnSave, &QPushButton::clicked, this, [this] { saveRefund(After::Nothing); });
    connect(ui->btnSavePreview, &QPushButton::clicked, this, [this] { saveRefund(After::Preview); });
    connect(ui->btnSavePrint, &QPushButton::clicked, this, [this] { saveRefund(After::Print); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmRefund::~TfrmRefund() = default;

bool TfrmRefund::openReceipt(const QString& receiptNo)
{
    QString why;
    if (!LoadRefundable(receiptNo, &m_receipt, &why)) {
        ShowHint(why);
        return false;
    }
    setWindowTitle(QStringLiteral("退费 - 收据 %1").arg(receiptNo));
    ui->lblReceipt->setText(
        QStringLiteral("收据 %1　%2　%3　付款方式：%4\n实收 %5 元，已退 %6 元%7，可退 %8 元")
            .arg(m_receipt.receiptNo, m_receipt.receiptDate, m_receipt.studentName, m_receipt.paytype,
                 MoneyText(m_receipt.actual), MoneyText(m_receipt.refunded),
                 m_receipt.refunds.isEmpty()
                     ? QString()
                     : QStringLiteral("（%1）").arg(m_receipt.refunds.join(QStringLiteral("、"))),
                 MoneyText(m_receipt.left())));
    ui->cbbPaytype->clear();
    // The money goes back the way it came, unless the operator chooses another.
    // (A receipt stored without one offers none first: nothing is made up for it.)
    ui->cbbPaytype->addItem(m_receipt.paytype.trimmed());
    for (const QString& name : GetNameList(QStringLiteral("tb_Paytype")))
        if (ui->cbbPaytype->findText(name) < 0) ui->cbbPaytype->addItem(name);
    ui->cbbPaytype->setCurrentIndex(0);
    fillLines();
    updateTotal();
    return true;
}

void TfrmRefund::fillLines()
{
    m_filling = true;
    QTableWidget* t = ui->tblLines;
    t->setRowCount(static_cast<int>(m_receipt.lines.size()));
    for (int r = 0; r < m_receipt.lines.size(); ++r) {
        const RefundableLine& l = m_receipt.lines.at(r);
        t->setItem(r, ColIndex, fixedItem(QString::number(l.index), true));
        t->setItem(r, ColName, fixedItem(l.name, false));
        t->setItem(r, ColUnit, fixedItem(l.unit, false));
        t->setItem(r, ColNum, fixedItem(l.num.toShortest(), true));
        t->setItem(r, ColActual, fixedItem(MoneyText(l.actual), true));
        t->setItem(r, ColRefundedNum, fixedItem(l.refundedNum.toShortest(), true));
        t->setItem(r, ColRefundedAmount, fixedItem(MoneyText(l.refundedAmount), true));
        t->setItem(r, ColLeftNum, fixedItem(l.leftNum().toShortest(), true));
        t->setItem(r, ColLeftAmount, fixedItem(MoneyText(l.leftAmount()), true));
        t->setItem(r, ColAskNum, askItem());
        t->setItem(r, ColAskAmount, askItem());
        // A line with nothing left takes nothing.
        if (!(l.leftAmount() > Decimal()))
            for (int c : {ColAskNum, ColAskAmount})
                t->item(r, c)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    t->resizeColumnsToContents();
    m_filling = false;
}

void TfrmRefund::cellChanged(int row, int column)
{
    if (m_filling || row < 0 || row >= m_receipt.lines.size()) return;
    QTableWidgetItem* amount = ui->tblLines->item(row, ColAskAmount);
    if (column == ColAskNum) {
        // The amount follows the quantity unless one was typed.
        if (amount->text().trimmed().isEmpty() || amount->data(kWorkedOut).toBool()) {
            Decimal q;
            const QString text = ui->tblLines->item(row, ColAskNum)->text().trimmed();
            m_filling = true;
            if (ReadNumber(text, &q) && q > Decimal() && !(q > m_receipt.lines.at(row).leftNum())) {
                amount->setText(FixedText(RefundShare(m_receipt.lines.at(row), q)));
                amount->setData(kWorkedOut, true);
            } else {
                amount->setText(QString());
                amount->setData(kWorkedOut, false);
            }
            m_filling = false;
        }
    } else if (column == ColAskAmount) {
        amount->setData(kWorkedOut, false);
    }
    updateTotal();
}

QList<RefundAsk> TfrmRefund::asks() const
{
    QList<RefundAsk> out;
    for (int r = 0; r < m_receipt.lines.size(); ++r) {
        const QTableWidgetItem* amount = ui->tblLines->item(r, ColAskAmount);
        RefundAsk a;
        a.index = m_receipt.lines.at(r).index;
        a.quantity = ui->tblLines->item(r, ColAskNum)->text();
        a.amount = amount->data(kWorkedOut).toBool() ? QString() : amount->text();
        out << a;
    }
    return out;
}

void TfrmRefund::updateTotal()
{
    QList<RefundLinePlan> plan;
    const QList<RefundAsk> typed = asks();
    const QString problem = PlanRefund(m_receipt, typed, &plan);
    Decimal total;
    for (const RefundLinePlan& p : plan)
        total = total + p.amount;
    ui->lblTotal->setText(
        problem.isEmpty() ? QStringLiteral("¥%1（%2%3）")
                                .arg(MoneyText(total), LoadRefundWording().wordsPrefix, AmountInWords(total))
                          : QStringLiteral("—"));
    const bool anyTyped = std::any_of(typed.cbegin(), typed.cend(), [](const RefundAsk& a) {
        return !a.quantity.trimmed().isEmpty() || !a.amount.trimmed().isEmpty();
    });
    ui->lblMsg->setText(problem.isEmpty() || !anyTyped ? QString() : problem);
    ui->lblMsg->setStyleSheet(QStringLiteral("color: #C00000;"));
    for (QPushButton* b : {ui->btnSave, ui->btnSavePreview, ui->btnSavePrint})
        b->setEnabled(problem.isEmpty());
}

void TfrmRefund::btnAllClick()
{
    m_filling = true;
    for (int r = 0; r < m_receipt.lines.size(); ++r) {
        const RefundableLine& l = m_receipt.lines.at(r);
        if (!(l.leftAmount() > Decimal())) continue;
        QTableWidgetItem* amount = ui->tblLines->item(r, ColAskAmount);
        if (l.leftNum() > Decimal()) {
            ui->tblLines->item(r, ColAskNum)->setText(l.leftNum().toShortest());
            amount->setText(FixedText(l.leftAmount()));
            amount->setData(kWorkedOut, true);
        } else {
            ui->tblLines->item(r, ColAskNum)->setText(QString());
            amount->setText(FixedText(l.leftAmount()));
            amount->setData(kWorkedOut, false);
        }
    }
    m_filling = false;
    updateTotal();
}

bool TfrmRefund::saveRefund(After after)
{
    RefundRequest r;
    r.originalNo = m_receipt.receiptNo;
    r.asks = asks();
    r.reason = ui->edtReason->text();
    r.paytype = ui->cbbPaytype->currentText();
    if (r.reason.trimmed().isEmpty()) {
        ShowHint(QStringLiteral("请填写退费原因"));
        ui->edtReason->setFocus();
        return false;
    }
    QString message, detail;
    SaveResult result;
    {
        const BusyCursor busy;
        result = StoreRefund(r, &message, &detail);
    }
    if (result == SaveResult::Refused) {
        ShowHint(message);
        return false;
    }
    if (result != SaveResult::Saved) {
        if (!message.isEmpty()) ShowError(message, detail);
        return false;
    }
    m_refundNo = r.refundNo;
    m_list->BindReceiptMain();
    // The refund becomes the current document, printed like any receipt.
    AppState::ReceiptMain.ReceiptNo = r.refundNo;
    if (!message.isEmpty()) ShowDone(message);
    accept();
    if (after == After::Nothing) {
        if (message.isEmpty())
            ShowDone(QStringLiteral("退费单 %1 已保存，退 %2 元，可在【历史记录】界面打印")
                         .arg(r.refundNo, MoneyText(r.amount)));
        return true;
    }
    using Outcome = TfrmList::PrintOutcome;
    const Outcome outcome = m_list->PrintReport(after == After::Preview);
    if (outcome == Outcome::Refused)
        ShowHint(QStringLiteral("退费单 %1 已保存，但没有打印").arg(r.refundNo));
    else if (outcome == Outcome::Cancelled && after == After::Print)
        ShowHint(QStringLiteral("退费单 %1 已保存，但没有打印（打印已取消）").arg(r.refundNo));
    return true;
}

void RefundHighlighted(TfrmList* list)
{
    if (!IsAdmin(AppState::CurrentUser)) {
        ShowHint(QStringLiteral("只有管理员才能退费"));
        return;
    }
    UpdatecxGridSelection(list->grid(), QModelIndex());
    const QString receiptNo = AppState::ReceiptMain.ReceiptNo.trimmed();
    if (receiptNo.isEmpty()) {
        ShowHint(QStringLiteral("请先选择要退费的收据"));
        return;
    }
    TfrmRefund refund(list);
    if (!refund.openReceipt(receiptNo)) return;
    refund.exec();
}

void InstallRefundCommands(TfrmList* list, QMenu* menu)
{
    menu->addSeparator();
    QAction* a = menu->addAction(QStringLiteral("退费…"));
    a->setObjectName(QStringLiteral("mniRefund"));
    QObject::connect(a, &QAction::triggered, list, [list] { RefundHighlighted(list); });
    auto* button = new QPushButton(QStringLiteral("退费"), list);
    button->setObjectName(QStringLiteral("btnRefund"));
    button->setToolTip(QStringLiteral("为选中的收据办理退费（管理员）"));
    QObject::connect(button, &QPushButton::clicked, list, [list] { RefundHighlighted(list); });
    // Beside the print buttons of the list's bar.
    QPushButton* after = list->findChild<QPushButton*>(QStringLiteral("btnPrintSelected"));
    auto* bar = list->findChild<QHBoxLayout*>(QStringLiteral("layBar"));
    if (after && bar) bar->insertWidget(bar->indexOf(after) + 1, button);
}
