#include "windows/receipts/EditFrm.h"
#include "ui_EditFrm.h"

#include "widgets/Messages.h"
#include "widgets/PopupMenu.h"
#include "widgets/WindowRegistry.h"
#include "core/base/AppContext.h"
#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "core/base/IniHelper.h"
#include "widgets/LookupComboBox.h"
#include "windows/receipts/LineDelegate.h"
#include "core/base/Decimal.h"
#include "core/receipts/ReceiptNumbering.h"
#include "windows/receipts/ProductPicker.h"
#include "core/settings/PrintSettings.h"
#include "widgets/ApplyTranslate.h"
#include "windows/settings/SettingFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>

namespace {
const QString kMain = QStringLiteral("Main");
} // namespace

TfrmEdit::TfrmEdit(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmEdit>())
{
    ui->setupUi(this);
    ui->cbbStudentName->setDetailColumns({1, 2}); // class and phone tell namesakes apart
    // Set here: neither is a property the form file can set.
    ui->cbbPaytype->setDelimiter(QStringLiteral("、"));
    ui->cbbPaytype->lineEdit()->setPlaceholderText(QStringLiteral("请选择"));
    ui->edtReceiptNo->installEventFilter(this);
    ui->dtpReceiptDate_Date->setDate(Now().date());
    ui->dtpReceiptDate_Time->setTime(Now().time());
    // Kept here: a form file cannot hold the carriage return of this line break.
    ui->chkCanEditDate->setToolTip(
        QStringLiteral("打勾：    可修改日期，不自动更新当前日期\r\n不打勾：不可修改日期，自动更新当前日期"));

    m_delegate = new TLineDelegate(this, [this] { RecalculateLine(false); }, ui->sgAdd);
    ui->sgAdd->setItemDelegate(m_delegate);
    m_delegate->codeCellKeys = [this](int key) { return pickerKey(key); };
    ui->sgAdd->installEventFilter(this);

    // The fee-item picker lies over the line grid, outside its layout.
    sgProduct = new TProductPicker(ui->grpReceiptDetail);
    sgProduct->installEventFilter(this);
    sgProduct->hide();

    // The menu stands apart from the window's children: its item "N1" would
    // otherwise shadow the main window's menu item of that name.
    pmClean = new QMenu;
    pmClean->setObjectName(QStringLiteral("pmClean"));
    AddMenuEntries(pmClean,
                   {{"N1", u"清空学生信息", 1},
                    {nullptr, nullptr, 0},
                    {"mnCleanSGInput", u"清空选中行", 2},
                    {nullptr, nullptr, 0},
                    {"mniCleanSGAllInput", u"清空全部行", 3}},
                   [this](int tag) { pmCleanClick(tag); });
    PopupOnRightClick(pmClean, ui->sgAdd);

    tmrTime = new QTimer(this);
    tmrTime->setObjectName(QStringLiteral("tmrTime"));
    tmrTime->setInterval(1000);

    connect(ui->btnClean, &QPushButton::clicked, this, &TfrmEdit::btnCleanClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmEdit::btnCancelClick);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmEdit::btnEditClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmEdit::btnSaveClick);
    connect(ui->btnSave_Preview, &QPushButton::clicked, this, &TfrmEdit::btnSave_PreviewClick);
    connect(ui->btnSave_Print, &QPushButton::clicked, this, &TfrmEdit::btnSave_PrintClick);
    connect(ui->chkCanEditDate, &QCheckBox::clicked, this, &TfrmEdit::chkCanEditDateClick);
    connect(tmrTime, &QTimer::timeout, this, &TfrmEdit::tmrTimeTimer);
    connect(ui->cbbStudentName, &QComboBox::currentTextChanged, this,
            &TfrmEdit::cbbStudentNamePropertiesChange);
    // Of two namesakes the one picked counts, though the name shown stays the same.
    connect(ui->cbbStudentName, &QComboBox::currentIndexChanged, this,
            &TfrmEdit::cbbStudentNamePropertiesChange);
    // Students added meanwhile (student window, import, saved receipts) are listed.
    connect(ui->cbbStudentName, &TLookupComboBox::popupAboutToShow, this, &TfrmEdit::BindStudentLookup);
    // A date or time the operator changes stays with this receipt.
    const auto byHand = [this] {
        if (!m_showingDate) m_dateByHand = true;
    };
    connect(ui->dtpReceiptDate_Date, &QDateEdit::dateChanged, this, byHand);
    connect(ui->dtpReceiptDate_Time, &QTimeEdit::timeChanged, this, byHand);
    // Leaving a discount cell recalculates its line, wherever the cursor went.
    connect(m_delegate, &QAbstractItemDelegate::commitData, this, [this](QWidget*) {
        const QModelIndex cell = m_delegate->editingIndex();
        if (cell.isValid() && cell.column() == ColDiscount) recalculate(cell.row(), false);
    });

    connect(ui->sgAdd, &QTableWidget::cellClicked, this, &TfrmEdit::sgAddClickCell);
    connect(sgProduct, &QTableWidget::cellClicked, this, [this](int row, int) { sgProductClick(row); });

    InitLineGrids();
    BindStudentLookup();
}

TfrmEdit::~TfrmEdit()
{
    delete pmClean;
}

void TfrmEdit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The showing steps run once, the first time the tab is displayed, right after
    // the show itself: filling the drop-downs lets events run.
    if (!m_shown) {
        m_shown = true;
        QMetaObject::invokeMethod(this, &TfrmEdit::FormShow, Qt::QueuedConnection);
    }
}

void TfrmEdit::FormShow()
{
    AppState::ShowSgProduct = ReadIniBool(kMain, QStringLiteral("ShowSgProduct"), true, CONFIG_INI);
    const std::pair<QComboBox*, const char*> lists[] = {
        {ui->cbbStatus, "tb_Status"},       {ui->cbbSchool, "tb_School"},
        {ui->cbbGrade, "tb_Grade"},         {ui->cbbMajor, "tb_Major"},
        {ui->cbbTeacher, "tb_Teacher"},     {ui->cbbClasstime, "tb_Classtime"},
        {ui->cbbClassroom, "tb_Classroom"}, {ui->cbbAccountant, "tb_Accountant"},
        {ui->cbbCashier, "tb_Cashier"},     {ui->cbbRemark, "tb_Remark"}};
    for (const auto& [box, table] : lists)
        BindComboBox(box, QStringLiteral("select * from ") + QString::fromLatin1(table) + QStringLiteral(" order by ID"),
                     QStringLiteral("Name"));
    BindComboBox(ui->cbbPaytype, QStringLiteral("select * from tb_Paytype order by ID"), QStringLiteral("Name"));
    BindStudentLookup();
    ui->cbbSchool->setEditText(ReadIniString(kMain, QStringLiteral("School"), QString(), CONFIG_INI));
    ui->edtReceiptNo->setText(NewReceiptNo());
    if (!m_editing) startReceiptDate();
    ui->chkCanEditDate->setChecked(ReadIniBool(kMain, QStringLiteral("CanEditDate"), true, CONFIG_INI));
    // The clock runs either way: a date not set by hand shows the running time.
    tmrTime->start();
    if (auto* setting = WindowRegistry::get<TfrmSetting>(QStringLiteral("frmSetting")))
        setting->InitSetting();
    else
        ::InitSetting();
    // The settings window reaches this window only through the registry.
    SetLineRows(AppState::Setting.SgAddRows);
    SetDecimalDigits(AppState::Setting.DecimalDigits);
    ApplyTranslate(this);
    ApplyTranslate(pmClean);
}

void TfrmEdit::BindStudentLookup()
{
    // The name, then class and phone beside it (they tell namesakes apart), then the rest;
    // each column under the caption of its box.
    const QStringList fields{QStringLiteral("StudentName"), QStringLiteral("Grade"),
                             QStringLiteral("StudentPhone"), QStringLiteral("School"),
                             QStringLiteral("IDCard"), QStringLiteral("Address"),
                             QStringLiteral("Major"), QStringLiteral("Teacher"),
                             QStringLiteral("Classtime"), QStringLiteral("Classroom")};
    QStringList captions;
    for (const QString& field : fields) {
        const auto* caption = findChild<QLabel*>(QStringLiteral("item") + field);
        captions << (caption ? caption->text() : field);
    }
    // Rebuilding the list keeps the typed name and must not refill the student boxes.
    const QSignalBlocker block(ui->cbbStudentName);
    BindLookupComboBox(ui->cbbStudentName, QStringLiteral("select * from tb_Student order by Id"), fields.join(u';'),
                       QStringLiteral("StudentName"), {120, 100, 130, 150, 170, 200, 150, 120, 150, 120},
                       captions);
}

void TfrmEdit::cbbStudentNamePropertiesChange()
{
    const auto value = [this](const char* field) {
        return GetLookupValue(ui->cbbStudentName, QString::fromLatin1(field));
    };
    ui->edtStudentPhone->setText(value("StudentPhone"));
    ui->cbbSchool->setEditText(value("School"));
    ui->cbbGrade->setEditText(value("Grade"));
    ui->edtIDCard->setText(value("IDCard"));
    ui->edtAddress->setText(value("Address"));
    ui->cbbMajor->setEditText(value("Major"));
    ui->cbbTeacher->setEditText(value("Teacher"));
    ui->cbbClasstime->setEditText(value("Classtime"));
    ui->cbbClassroom->setEditText(value("Classroom"));
}

void TfrmEdit::chkCanEditDateClick()
{
    // Locked again, the date follows the clock whatever was typed.
    if (!ui->chkCanEditDate->isChecked()) startReceiptDate();
    WriteIniBool(kMain, QStringLiteral("CanEditDate"), ui->chkCanEditDate->isChecked(), CONFIG_INI);
}

void TfrmEdit::tmrTimeTimer()
{
    // A receipt being edited keeps the date it was stored with, and one the
    // operator dated by hand keeps that date.
    if (m_editing || (ui->chkCanEditDate->isChecked() && m_dateByHand)) return;
    startReceiptDate();
}

void TfrmEdit::showReceiptDate(const QDateTime& at)
{
    m_showingDate = true;
    ui->dtpReceiptDate_Date->setDate(at.date());
    ui->dtpReceiptDate_Time->setTime(at.time());
    m_showingDate = false;
}

void TfrmEdit::startReceiptDate()
{
    m_dateByHand = false;
    showReceiptDate(Now());
}

void TfrmEdit::RefreshReceiptNo()
{
    if (!m_editing && m_shown) ui->edtReceiptNo->setText(NewReceiptNo());
}

void TfrmEdit::ClearStudentInfo()
{
    ui->cbbStudentName->setEditText(QString());
    for (QLineEdit* e : {ui->edtStudentPhone, ui->edtIDCard, ui->edtAddress})
        e->clear();
    for (QComboBox* c : {ui->cbbSchool, ui->cbbGrade, ui->cbbMajor, ui->cbbTeacher, ui->cbbClasstime,
                         ui->cbbClassroom, ui->cbbRemark})
        c->setEditText(QString());
}

void TfrmEdit::pmCleanClick(int tag)
{
    switch (tag) {
    case 1:
        ClearStudentInfo();
        break;
    case 2:
        ClearCurrentLine();
        break;
    case 3:
        ClearAllLines();
        break;
    default:
        break;
    }
}

void TfrmEdit::btnCleanClick()
{
    ClearStudentInfo();
    ClearAllLines();
    if (!m_editing) startReceiptDate();
}

void TfrmEdit::setEditMode(bool editing)
{
    m_editing = editing;
    // The entry tab of the main window, and its history tab.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(p);
        if (!tabs) continue;
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            if (page != this && !page->isAncestorOf(this)) continue;
            tabs->setTabText(i, editing ? QStringLiteral("修改单据") : QStringLiteral("新增单据"));
            if (editing)
                tabs->setCurrentIndex(i);
            else if (auto* history = tabs->findChild<QWidget*>(QStringLiteral("TabSheetList")))
                tabs->setCurrentWidget(history);
        }
        break;
    }
    Q_EMIT editModeChanged(editing);
    ui->edtReceiptNo->setEnabled(!editing);
    ui->cbbStatus->setEnabled(!editing);
    ui->btnCancel->setEnabled(editing);
    ui->btnEdit->setEnabled(editing);
    for (QPushButton* b : {ui->btnSave, ui->btnSave_Preview, ui->btnSave_Print})
        b->setEnabled(!editing);
    ClearStudentInfo();
    ClearAllLines();
}

void TfrmEdit::BeginEdit()
{
    // Editing may be the first time the entry tab is displayed: the showing steps
    // run now, so that they cannot overwrite the receipt about to be loaded.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    setEditMode(true);
}

void TfrmEdit::EndEdit()
{
    setEditMode(false);
    m_loadedPaytype = QString();
    m_loadedPaytypeTicks.clear();
    m_loadedEditCount.clear();
    startReceiptDate();
}

void TfrmEdit::ShowReceiptMain()
{
    const QString number = AppState::ReceiptMain.ReceiptNo;
    if (number.isEmpty()) return;
    TReceiptMain m;
    TStudent s;
    if (!LoadReceiptMain(number, &m, &s)) return;
    TReceiptMain& current = AppState::ReceiptMain;
    current.Status = m.Status;
    current.ReceiptDate = m.ReceiptDate;
    current.Total = m.Total;
    current.Actual = m.Actual;
    current.Paytype = m.Paytype;
    current.Accountant = m.Accountant;
    current.Cashier = m.Cashier;
    current.Remark = m.Remark;
    s.id = AppState::Student.id;
    AppState::Student = s;

    // The name first: choosing it fills the student boxes from the list, which the
    // stored texts then replace.
    ui->cbbStudentName->setEditText(s.StudentName);
    ui->edtStudentPhone->setText(s.StudentPhone);
    ui->cbbSchool->setEditText(s.School);
    ui->cbbGrade->setEditText(s.Grade);
    ui->edtIDCard->setText(s.IDCard);
    ui->edtAddress->setText(s.Address);
    ui->cbbMajor->setEditText(s.Major);
    ui->cbbTeacher->setEditText(s.Teacher);
    ui->cbbClasstime->setEditText(s.Classtime);
    ui->cbbClassroom->setEditText(s.Classroom);
    SetComboBox(ui->cbbStatus, m.Status);
    SetComboBox(ui->cbbPaytype, m.Paytype);
    m_loadedPaytype = m.Paytype;
    m_loadedPaytypeTicks = ui->cbbPaytype->checkedText();
    m_loadedEditCount = m.DataEditCount.isEmpty() ? QStringLiteral("0") : m.DataEditCount;
    ui->edtReceiptNo->setText(m.ReceiptNo);
    const QDateTime date = QDateTime::fromString(m.ReceiptDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (date.isValid()) showReceiptDate(date);
    Decimal value;
    ui->edtTotal->setText(FixedText(ReadNumber(m.Total, &value) ? value : Decimal()));
    ui->edtActual->setText(FixedText(ReadNumber(m.Actual, &value) ? value : Decimal()));
    ui->cbbAccountant->setEditText(m.Accountant);
    ui->cbbCashier->setEditText(m.Cashier);
    ui->cbbRemark->setEditText(m.Remark);
}

void TfrmEdit::ShowReceiptDetail()
{
    const LineGrid stored = LoadReceiptDetail(AppState::ReceiptMain.ReceiptNo);
    // Every stored line gets a row: a line not shown would be dropped by the next save.
    if (stored.size() > ui->sgAdd->rowCount()) resizeLines(int(stored.size()));
    {
        const QSignalBlocker block(ui->sgAdd);
        for (int r = 0; r < stored.size() && r < ui->sgAdd->rowCount(); ++r)
            for (int c = ColCode; c < LineColumnCount; ++c)
                setCell(r, c, stored.at(r)[c]);
    }
    // The stored lines stand as they were stored until the operator changes a figure.
    const LineGrid shown = readLines();
    m_figures.clear();
    for (int r = 0; r < shown.size(); ++r)
        keepFigures(shown, r);
    // The totals shown are the stored ones (making room for the lines summed the empty grid).
    Decimal value;
    ui->edtTotal->setText(FixedText(ReadNumber(AppState::ReceiptMain.Total, &value) ? value : Decimal()));
    ui->edtActual->setText(FixedText(ReadNumber(AppState::ReceiptMain.Actual, &value) ? value : Decimal()));
    ui->sgAdd->viewport()->update();
}
