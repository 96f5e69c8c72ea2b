// The entry window's saving: the receipt collected from the boxes and the grid,
// stored new or over the one being edited, then previewed or printed.

#include "ui_EditFrm.h"
#include "windows/receipts/EditFrm.h"

#include "core/base/AppContext.h"
#include "core/history/ClosedDays.h"
#include "core/receipts/ReceiptNumbering.h"
#include "widgets/BusyCursor.h"
#include "widgets/CheckComboBox.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "windows/history/ListFrm.h"

#include <algorithm>

CollectedReceipt TfrmEdit::collect() const
{
    CollectedReceipt r;
    TReceiptMain& m = r.main;
    m.Status = ui->cbbStatus->currentText();
    m.ReceiptNo = ui->edtReceiptNo->text();
    // A new receipt is dated when it is stored, unless the operator chose its date;
    // an edited one keeps the date shown.
    if (!m_editing && !m_dateByHand)
        m.ReceiptDate = DateTimeText(Now());
    else
        m.ReceiptDate =
            DateText(ui->dtpReceiptDate_Date->date()) + u' ' + TimeText(ui->dtpReceiptDate_Time->time());
    m.Paytype = ui->cbbPaytype->checkedText();
    // An edited receipt whose payment was not touched keeps its stored text, also
    // when a method in it has left the list since.
    if (m_editing && !m_loadedPaytype.isNull() && m.Paytype == m_loadedPaytypeTicks)
        m.Paytype = m_loadedPaytype;
    if (m_editing) r.expectedEditCount = m_loadedEditCount;
    m.Accountant = ui->cbbAccountant->currentText();
    m.Cashier = ui->cbbCashier->currentText();
    m.Remark = ui->cbbRemark->currentText();
    TStudent& s = r.student;
    s.StudentName = ui->cbbStudentName->currentText();
    s.StudentPhone = ui->edtStudentPhone->text();
    s.IDCard = ui->edtIDCard->text();
    s.Address = ui->edtAddress->text();
    s.School = ui->cbbSchool->currentText();
    s.Grade = ui->cbbGrade->currentText();
    s.Major = ui->cbbMajor->currentText();
    s.Teacher = ui->cbbTeacher->currentText();
    s.Classtime = ui->cbbClasstime->currentText();
    s.Classroom = ui->cbbClassroom->currentText();
    r.lines = readLines();
    r.totalText = ui->edtTotal->text();
    r.actualText = ui->edtActual->text();
    return r;
}

namespace {
// The stored receipt becomes the current one for printing; the history list's
// own fields (its range and ticked numbers) stay.
void makeCurrent(const CollectedReceipt& r)
{
    TReceiptMain& current = AppState::ReceiptMain;
    const TReceiptMain kept = current;
    current = r.main;
    current.id = kept.id;
    current.BeginDate = kept.BeginDate;
    current.EndDate = kept.EndDate;
    current.ReceiptNos = kept.ReceiptNos;
    current.LastPrintMan = kept.LastPrintMan;
    current.LastPrintTime = kept.LastPrintTime;
    current.LastStatusEditor = kept.LastStatusEditor;
    current.LastStatusEditTime = kept.LastStatusEditTime;
    const QString id = AppState::Student.id;
    AppState::Student = r.student;
    AppState::Student.id = id;
}
} // namespace

bool TfrmEdit::refuseEmpty(const CollectedReceipt& r)
{
    // An empty receipt would use up a number and register a blank student.
    if (!r.student.StudentName.trimmed().isEmpty() ||
        std::any_of(r.lines.cbegin(), r.lines.cend(), IsCountedLine))
        return false;
    ShowHint(QStringLiteral("请填写学生姓名或至少一行收费明细"));
    return true;
}

bool TfrmEdit::saveNew(bool showDone)
{
    recalculateBeforeSave();
    CollectedReceipt r = collect();
    if (refuseEmpty(r)) return false;
    QString message, detail;
    SaveResult result;
    const QString shownNumber = ui->edtReceiptNo->text();
    {
        // A database another program holds is waited for a few seconds.
        const BusyCursor busy;
        result = StoreNewReceipt(r, &message, &detail);
    }
    if (result == SaveResult::Refused) {
        ShowHint(message);
        return false;
    }
    // A number taken meanwhile was replaced by a fresh one.
    if (r.main.ReceiptNo != ui->edtReceiptNo->text()) ui->edtReceiptNo->setText(r.main.ReceiptNo);
    if (result != SaveResult::Saved) {
        if (!message.isEmpty()) ShowError(message, detail);
        return false;
    }
    makeCurrent(r);
    // Saved although the connection was lost: the message says so.
    if (!message.isEmpty()) ShowDone(message);
    else if (r.main.ReceiptNo != shownNumber)
        // Another desk (or the restored database) had used the number shown.
        ShowDone(QStringLiteral("已保存，单据号为 %1（%2 已被使用），可在【历史记录】界面继续打印")
                     .arg(r.main.ReceiptNo, shownNumber));
    else if (showDone) ShowDone(QStringLiteral("保存成功，可在【历史记录】界面继续打印"));
    ui->edtReceiptNo->setText(NewReceiptNo());
    ClearStudentInfo();
    ClearAllLines();
    startReceiptDate();
    return true;
}

void TfrmEdit::printReport(bool isPreview)
{
    auto* list = WindowRegistry::get<TfrmList>(QStringLiteral("frmList"));
    using Outcome = TfrmList::PrintOutcome;
    const Outcome outcome = list ? list->PrintReport(isPreview) : Outcome::Refused;
    // The receipt is stored either way: saving it again would store it twice.
    if (outcome == Outcome::Refused)
        ShowHint(isPreview ? QStringLiteral("单据已保存，但无法预览")
                           : QStringLiteral("单据已保存，但没有打印"));
    else if (outcome == Outcome::Cancelled && !isPreview)
        ShowHint(QStringLiteral("单据已保存，但没有打印（打印已取消）"));
}

void TfrmEdit::btnSaveClick()
{
    saveNew(true);
}

void TfrmEdit::btnSave_PreviewClick()
{
    if (saveNew(false)) printReport(true);
}

void TfrmEdit::btnSave_PrintClick()
{
    if (saveNew(false)) printReport(false);
}

void TfrmEdit::btnEditClick()
{
    recalculateBeforeSave();
    CollectedReceipt r = collect();
    if (refuseEmpty(r)) return;
    // A closed day's receipt is changed only with a reason, which the trail keeps.
    if (!ReceiptsInClosedDays({r.main.ReceiptNo}).isEmpty() &&
        !InputBox(QStringLiteral("修改单据"),
                  QStringLiteral("收据 %1 所在的日期已日结。修改的原因（必填）：").arg(r.main.ReceiptNo), r.reason))
        return;
    QString message, detail;
    SaveResult result;
    {
        const BusyCursor busy;
        result = StoreEditedReceipt(r, &message, &detail);
    }
    if (result == SaveResult::Refused) {
        ShowHint(message);
        return;
    }
    if (result != SaveResult::Saved) {
        if (!message.isEmpty()) ShowError(message, detail);
        return;
    }
    ui->edtReceiptNo->setText(NewReceiptNo());
    EndEdit();
    ShowDone(message.isEmpty() ? QStringLiteral("修改成功") : message);
}

void TfrmEdit::btnCancelClick()
{
    EndEdit();
}
