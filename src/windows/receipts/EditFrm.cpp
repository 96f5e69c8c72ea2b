#include "windows/receipts/EditFrm.h"

#include "widgets/BusyCursor.h"
#include "widgets/Messages.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/db/AppContext.h"
#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "core/db/IniHelper.h"
#include "widgets/LookupComboBox.h"
#include "windows/history/ListFrm.h"
#include "core/masterdata/BaseHelper.h"
#include "windows/receipts/LineDelegate.h"
#include "core/receipts/MyHelper.h"
#include "windows/receipts/ProductPicker.h"
#include "core/receipts/Settings.h"
#include "widgets/ApplyTranslate.h"
#include "windows/settings/SettingFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kMain = QStringLiteral("Main");
} // namespace

TfrmEdit::TfrmEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("新增单据"));

    const auto button = [this](const char* name, const char16_t* caption, bool enabled) {
        auto* b = new QPushButton(QString::fromUtf16(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(enabled);
        return b;
    };
    btnClean = button("btnClean", u"清空输入", true);
    btnCancel = button("btnCancel", u"取消修改", false);
    btnEdit = button("btnEdit", u"修改单据", false);
    btnSave = button("btnSave", u"仅保存单据", true);
    btnSave_Preview = button("btnSave_Preview", u"保存并预览", true);
    btnSave_Print = button("btnSave_Print", u"保存并打印", true);

    const auto label = [this](const char* name, const char16_t* caption) {
        auto* l = new QLabel(QString::fromUtf16(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    cbbStatus = combo("cbbStatus");
    cbbStatus->setEditable(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnClean, btnCancel, btnEdit, btnSave, btnSave_Preview, btnSave_Print})
        buttons->addWidget(b);
    buttons->addWidget(label("itemStatus", u"单据状态"));
    buttons->addWidget(cbbStatus);
    buttons->addStretch();

    cbbStudentName = new TLookupComboBox(this);
    cbbStudentName->setObjectName(QStringLiteral("cbbStudentName"));
    cbbStudentName->setDetailColumns({1, 2}); // class and phone tell namesakes apart
    edtStudentPhone = edit("edtStudentPhone");
    cbbSchool = combo("cbbSchool");
    cbbGrade = combo("cbbGrade");
    edtIDCard = edit("edtIDCard");
    edtAddress = edit("edtAddress");
    cbbMajor = combo("cbbMajor");
    cbbTeacher = combo("cbbTeacher");
    cbbClasstime = combo("cbbClasstime");
    cbbClassroom = combo("cbbClassroom");
    cbbRemark = combo("cbbRemark");
    cbbPaytype = new TCheckComboBox(this);
    cbbPaytype->setObjectName(QStringLiteral("cbbPaytype"));
    cbbPaytype->setDelimiter(QStringLiteral("、"));
    cbbPaytype->lineEdit()->setPlaceholderText(QStringLiteral("请选择"));
    edtReceiptNo = edit("edtReceiptNo");
    edtReceiptNo->setReadOnly(true);
    edtReceiptNo->installEventFilter(this);
    dtpReceiptDate_Date = new QDateEdit(Now().date(), this);
    dtpReceiptDate_Date->setObjectName(QStringLiteral("dtpReceiptDate_Date"));
    dtpReceiptDate_Date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpReceiptDate_Date->setCalendarPopup(true);
    dtpReceiptDate_Time = new QTimeEdit(Now().time(), this);
    dtpReceiptDate_Time->setObjectName(QStringLiteral("dtpReceiptDate_Time"));
    dtpReceiptDate_Time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    chkCanEditDate = new QCheckBox(this);
    chkCanEditDate->setObjectName(QStringLiteral("chkCanEditDate"));
    chkCanEditDate->setChecked(true);
    chkCanEditDate->setToolTip(
        QStringLiteral("打勾：    可修改日期，不自动更新当前日期\r\n不打勾：不可修改日期，自动更新当前日期"));
    cbbAccountant = combo("cbbAccountant");
    cbbCashier = combo("cbbCashier");
    edtTotal = edit("edtTotal");
    edtActual = edit("edtActual");
    for (QLineEdit* e : {edtTotal, edtActual}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(QStringLiteral("0"));
    }

    auto* info = new QGroupBox(QStringLiteral("收据信息"), this);
    info->setObjectName(QStringLiteral("grpReceiptInfo"));
    auto* infoLayout = new QGridLayout(info);
    const auto place = [&](int column, int row, QLabel* caption, QWidget* field) {
        infoLayout->addWidget(caption, row, column * 2);
        infoLayout->addWidget(field, row, column * 2 + 1);
    };
    const auto studentItem = [&](int row, const char* name, const char16_t* caption, QWidget* field) {
        place(0, row, label(name, caption), field);
    };
    studentItem(0, "itemStudentName", u"学生姓名", cbbStudentName);
    studentItem(1, "itemStudentPhone", u"学生电话", edtStudentPhone);
    studentItem(2, "itemSchool", u"学校信息", cbbSchool);
    studentItem(3, "itemGrade", u"班级信息", cbbGrade);
    studentItem(4, "itemIDCard", u"身份证号", edtIDCard);
    studentItem(5, "itemAddress", u"现住地址", edtAddress);
    const auto courseItem = [&](int row, const char* name, const char16_t* caption, QWidget* field) {
        place(1, row, label(name, caption), field);
    };
    courseItem(0, "itemMajor", u"上课内容", cbbMajor);
    courseItem(1, "itemTeacher", u"上课老师", cbbTeacher);
    courseItem(2, "itemClasstime", u"上课时间", cbbClasstime);
    courseItem(3, "itemClassroom", u"上课地点", cbbClassroom);
    courseItem(4, "itemRemark", u"收据备注", cbbRemark);
    courseItem(5, "itemPaytype", u"付款方式", cbbPaytype);
    place(2, 0, label("itemReceiptNo", u"单据编号"), edtReceiptNo);
    auto* dateBox = new QWidget(info);
    auto* dateLayout = new QHBoxLayout(dateBox);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->addWidget(dtpReceiptDate_Date);
    dateLayout->addWidget(dtpReceiptDate_Time);
    dateLayout->addWidget(chkCanEditDate);
    place(2, 1, label("itemReceiptDate", u"制单日期"), dateBox);
    place(2, 2, label("itemAccountant", u"会计"), cbbAccountant);
    place(2, 3, label("itemCashier", u"出纳"), cbbCashier);
    place(2, 4, label("itemTotal", u"应收金额"), edtTotal);
    place(2, 5, label("itemActual", u"实收金额"), edtActual);
    for (int c : {1, 3, 5})
        infoLayout->setColumnStretch(c, 1);

    auto* lines = new QGroupBox(QStringLiteral("单据明细"), this);
    lines->setObjectName(QStringLiteral("grpReceiptDetail"));
    sgAdd = new QTableWidget(lines);
    sgAdd->setObjectName(QStringLiteral("sgAdd"));
    m_delegate = new TLineDelegate(this, [this] { RecalculateLine(false); }, sgAdd);
    sgAdd->setItemDelegate(m_delegate);
    sgAdd->setTabKeyNavigation(true);
    sgAdd->verticalHeader()->hide();
    sgAdd->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgAdd->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    sgAdd->installEventFilter(this);
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->addWidget(sgAdd);

    // The fee-item picker lies over the line grid, outside its layout.
    sgProduct = new TProductPicker(lines);
    sgProduct->installEventFilter(this);
    sgProduct->hide();

    // The menu stands apart from the window's children: its item "N1" would
    // otherwise shadow the main window's menu item of that name.
    pmClean = new QMenu;
    pmClean->setObjectName(QStringLiteral("pmClean"));
    const struct
    {
        const char* name;
        const char16_t* caption;
        int tag;
    } items[] = {{"N1", u"清空学生信息", 1},
                 {nullptr, nullptr, 0},
                 {"mnCleanSGInput", u"清空选中行", 2},
                 {nullptr, nullptr, 0},
                 {"mniCleanSGAllInput", u"清空全部行", 3}};
    for (const auto& i : items) {
        if (!i.name) {
            pmClean->addSeparator();
            continue;
        }
        QAction* a = pmClean->addAction(QString::fromUtf16(i.caption));
        a->setObjectName(QString::fromLatin1(i.name));
        connect(a, &QAction::triggered, this, [this, tag = i.tag] { pmCleanClick(tag); });
    }
    sgAdd->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgAdd, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmClean->popup(sgAdd->viewport()->mapToGlobal(pos)); });

    tmrTime = new QTimer(this);
    tmrTime->setObjectName(QStringLiteral("tmrTime"));
    tmrTime->setInterval(1000);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(info);
    layout->addWidget(lines, 1);

    connect(btnClean, &QPushButton::clicked, this, &TfrmEdit::btnCleanClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEdit::btnCancelClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmEdit::btnEditClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmEdit::btnSaveClick);
    connect(btnSave_Preview, &QPushButton::clicked, this, &TfrmEdit::btnSave_PreviewClick);
    connect(btnSave_Print, &QPushButton::clicked, this, &TfrmEdit::btnSave_PrintClick);
    connect(chkCanEditDate, &QCheckBox::clicked, this, &TfrmEdit::chkCanEditDateClick);
    connect(tmrTime, &QTimer::timeout, this, &TfrmEdit::tmrTimeTimer);
    connect(cbbStudentName, &QComboBox::currentTextChanged, this, &TfrmEdit::cbbStudentNamePropertiesChange);
    // Of two namesakes the one picked counts, though the name shown stays the same.
    connect(cbbStudentName, &QComboBox::currentIndexChanged, this, &TfrmEdit::cbbStudentNamePropertiesChange);
    // Students added meanwhile (student window, import, saved receipts) are listed.
    connect(cbbStudentName, &TLookupComboBox::popupAboutToShow, this, &TfrmEdit::BindStudentLookup);
    // A date or time the operator changes stays with this receipt.
    const auto byHand = [this] {
        if (!m_showingDate) m_dateByHand = true;
    };
    connect(dtpReceiptDate_Date, &QDateEdit::dateChanged, this, byHand);
    connect(dtpReceiptDate_Time, &QTimeEdit::timeChanged, this, byHand);
    // Leaving a discount cell recalculates its line, wherever the cursor went.
    connect(m_delegate, &QAbstractItemDelegate::commitData, this, [this](QWidget*) {
        const QModelIndex cell = m_delegate->editingIndex();
        if (cell.isValid() && cell.column() == ColDiscount) recalculate(cell.row(), false);
    });

    connect(sgAdd, &QTableWidget::cellClicked, this, &TfrmEdit::sgAddClickCell);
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
        {cbbStatus, "tb_Status"},       {cbbSchool, "tb_School"},         {cbbGrade, "tb_Grade"},
        {cbbMajor, "tb_Major"},         {cbbTeacher, "tb_Teacher"},       {cbbClasstime, "tb_Classtime"},
        {cbbClassroom, "tb_Classroom"}, {cbbAccountant, "tb_Accountant"}, {cbbCashier, "tb_Cashier"},
        {cbbRemark, "tb_Remark"}};
    for (const auto& [box, table] : lists)
        BindComboBox(box, QStringLiteral("select * from ") + QString::fromLatin1(table),
                     QStringLiteral("Name"));
    BindComboBox(cbbPaytype, QStringLiteral("select * from tb_Paytype"), QStringLiteral("Name"));
    BindStudentLookup();
    cbbSchool->setEditText(ReadIniString(kMain, QStringLiteral("School"), QString(), CONFIG_INI));
    edtReceiptNo->setText(NewReceiptNo());
    if (!m_editing) startReceiptDate();
    chkCanEditDate->setChecked(ReadIniBool(kMain, QStringLiteral("CanEditDate"), true, CONFIG_INI));
    if (chkCanEditDate->isChecked())
        tmrTime->stop();
    else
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

void TfrmEdit::InitLineGrids()
{
    const QStringList titles = LineColumnTitles();
    sgAdd->setColumnCount(LineColumnCount);
    sgAdd->setHorizontalHeaderLabels(titles);
    sgAdd->setColumnWidth(0, 50);
    sgAdd->setColumnWidth(1, 120);
    sgAdd->setColumnWidth(2, 200);
    for (int c = 3; c < LineColumnCount; ++c)
        sgAdd->setColumnWidth(c, 120);
    SetLineRows(AppState::Setting.SgAddRows);
    SetDecimalDigits(AppState::Setting.DecimalDigits);
}

int TfrmEdit::lineCount() const
{
    return sgAdd->rowCount();
}

void TfrmEdit::SetLineRows(int lineRows)
{
    m_settingRows = std::max(lineRows, 0);
    resizeLines(m_settingRows);
}

void TfrmEdit::resizeLines(int wanted)
{
    // Rows that hold a typed or stored line stay until the receipt is saved or cleared.
    const LineGrid lines = readLines();
    int used = 0;
    for (int r = 0; r < lines.size(); ++r)
        for (int c = ColCode; c < LineColumnCount; ++c)
            if (!lines.at(r)[c].trimmed().isEmpty()) used = r + 1;
    const int rows = std::max(wanted, used);
    const QModelIndex editing = m_delegate->editingIndex();
    if (editing.isValid() && editing.row() >= rows) m_delegate->closeOpenEditor();
    const int old = sgAdd->rowCount();
    if (rows == old) return;
    sgAdd->setRowCount(rows);
    const QSignalBlocker block(sgAdd);
    for (int r = old; r < sgAdd->rowCount(); ++r)
        for (int c = 0; c < LineColumnCount; ++c) {
            auto* item = new QTableWidgetItem(c == ColLineNo ? QString::number(r + 1) : QString());
            if (c == ColLineNo || c == ColSubTotal) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            sgAdd->setItem(r, c, item);
        }
    showTotals(SumLines(readLines()));
}

void TfrmEdit::SetDecimalDigits(int digits)
{
    m_delegate->decimalDigits = std::clamp(digits, 0, 9);
    sgProduct->setDecimalDigits(digits);
    sgAdd->viewport()->update();
}

LineGrid TfrmEdit::readLines() const
{
    LineGrid lines;
    const QModelIndex editing = m_delegate->editingIndex();
    for (int r = 0; r < sgAdd->rowCount(); ++r) {
        ReceiptLine line;
        for (int c = 0; c < LineColumnCount; ++c) {
            const QTableWidgetItem* item = sgAdd->item(r, c);
            line[c] = item ? item->text() : QString();
        }
        if (editing.isValid() && editing.row() == r) line[editing.column()] = m_delegate->editorText();
        lines << line;
    }
    return lines;
}

void TfrmEdit::setCell(int line, int column, const QString& text)
{
    if (QTableWidgetItem* item = sgAdd->item(line, column)) item->setText(text);
}

void TfrmEdit::writeLine(const LineGrid& lines, int line)
{
    const QModelIndex editing = m_delegate->editingIndex();
    const QSignalBlocker block(sgAdd);
    for (int c = ColCode; c < LineColumnCount; ++c) {
        if (editing.isValid() && editing.row() == line && editing.column() == c) continue;
        QTableWidgetItem* item = sgAdd->item(line, c);
        if (item && item->text() != lines.at(line)[c]) item->setText(lines.at(line)[c]);
    }
    sgAdd->viewport()->update();
}

void TfrmEdit::showTotals(const LineTotals& totals)
{
    edtTotal->setText(FixedText(totals.total));
    edtActual->setText(FixedText(totals.actual));
}

void TfrmEdit::RecalculateLine(bool fromDiscountPrice)
{
    recalculate(sgAdd->currentRow(), fromDiscountPrice);
}

void TfrmEdit::recalculate(int line, bool fromDiscountPrice)
{
    LineGrid lines = readLines();
    if (line < 0 || line >= lines.size()) {
        showTotals(SumLines(lines));
        return;
    }
    const LineTotals totals = ::RecalculateLine(lines, line, fromDiscountPrice);
    writeLine(lines, line);
    showTotals(totals);
}

void TfrmEdit::recalculateBeforeSave()
{
    // A discounted price in the line, typed over or computed, is kept: the cursor
    // often still stands on the line whose price was just typed over. Only a line
    // without one gets it from price and discount.
    const LineGrid lines = readLines();
    const int line = sgAdd->currentRow();
    Decimal price;
    RecalculateLine(line >= 0 && line < lines.size() && ReadNumber(lines.at(line)[ColDiscountPrice], &price));
}

void TfrmEdit::sgAddKeyUp(int key)
{
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return;
    const int column = sgAdd->currentColumn();
    if (AppState::ShowSgProduct && column == ColCode && sgAdd->currentRow() >= 0) {
        BindSgProduct(readLines().at(sgAdd->currentRow())[ColCode]);
        showPicker();
    }
    if (column == ColDiscountPrice)
        RecalculateLine(true);
    else if (column == ColNum || column == ColPrice || column == ColDiscount)
        RecalculateLine(false);
}

bool TfrmEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!key->isAutoRepeat() && widget && (widget == sgAdd || sgAdd->isAncestorOf(widget)))
            sgAddKeyUp(key->key());
        if (watched == sgProduct && key->key() == Qt::Key_Escape) sgProduct->hide();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == edtReceiptNo) {
        WindowRegistry::show(QStringLiteral("frmReceiptNo"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmEdit::sgAddClickCell(int row, int column)
{
    if (!AppState::ShowSgProduct || row < 0) return;
    if (column != ColCode) {
        sgProduct->hide();
        return;
    }
    BindSgProduct(sgAdd->item(row, column) ? sgAdd->item(row, column)->text() : QString());
    showPicker();
}

void TfrmEdit::showPicker()
{
    const QModelIndex current = sgAdd->currentIndex();
    if (!current.isValid()) return;
    // Below the cell, or above it where there is more room; every column shown
    // where the grid is wide enough, and never past its edge.
    QWidget* area = sgProduct->parentWidget();
    const QRect shown = sgAdd->visualRect(current);
    const QRect cell(sgAdd->viewport()->mapTo(area, shown.topLeft()), shown.size());
    const int width = std::min(sgProduct->fullWidth(), area->width());
    const int left = std::clamp(cell.left(), 0, std::max(area->width() - width, 0));
    const int below = area->height() - cell.bottom() - 1;
    const int above = cell.top();
    const int wanted = sgProduct->rowsHeight();
    if (below >= wanted || below >= above)
        sgProduct->setGeometry(left, cell.bottom() + 1, width, std::min(wanted, below));
    else
        sgProduct->setGeometry(left, cell.top() - std::min(wanted, above), width, std::min(wanted, above));
    sgProduct->raise();
    sgProduct->show();
}

void TfrmEdit::BindSgProduct(const QString& text) { sgProduct->Bind(text); }

void TfrmEdit::sgProductClick(int row)
{
    const int line = sgAdd->currentRow();
    if (row < 0 || row >= sgProduct->rowCount() || line < 0) {
        sgProduct->hide();
        return;
    }
    const QStringList picked = sgProduct->rowValues(row);
    // The code being typed gives way to the picked item.
    m_delegate->closeOpenEditor();
    LineGrid lines = readLines();
    const LineTotals totals = FillLineFromPicker(lines, line, picked, &AppState::Product);
    writeLine(lines, line);
    showTotals(totals);
    sgProduct->hide();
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
    const QSignalBlocker block(cbbStudentName);
    BindLookupComboBox(cbbStudentName, QStringLiteral("select * from tb_Student"), fields.join(u';'),
                       QStringLiteral("StudentName"), {120, 100, 130, 150, 170, 200, 150, 120, 150, 120},
                       captions);
}

void TfrmEdit::cbbStudentNamePropertiesChange()
{
    const auto value = [this](const char* field) {
        return GetLookupValue(cbbStudentName, QString::fromLatin1(field));
    };
    edtStudentPhone->setText(value("StudentPhone"));
    cbbSchool->setEditText(value("School"));
    cbbGrade->setEditText(value("Grade"));
    edtIDCard->setText(value("IDCard"));
    edtAddress->setText(value("Address"));
    cbbMajor->setEditText(value("Major"));
    cbbTeacher->setEditText(value("Teacher"));
    cbbClasstime->setEditText(value("Classtime"));
    cbbClassroom->setEditText(value("Classroom"));
}

void TfrmEdit::chkCanEditDateClick()
{
    if (chkCanEditDate->isChecked())
        tmrTime->stop();
    else
        tmrTime->start();
    WriteIniBool(kMain, QStringLiteral("CanEditDate"), chkCanEditDate->isChecked(), CONFIG_INI);
}

void TfrmEdit::tmrTimeTimer()
{
    // A receipt being edited keeps the date it was stored with.
    if (m_editing) return;
    startReceiptDate();
}

void TfrmEdit::showReceiptDate(const QDateTime& at)
{
    m_showingDate = true;
    dtpReceiptDate_Date->setDate(at.date());
    dtpReceiptDate_Time->setTime(at.time());
    m_showingDate = false;
}

void TfrmEdit::startReceiptDate()
{
    m_dateByHand = false;
    showReceiptDate(Now());
}

void TfrmEdit::ClearStudentInfo()
{
    cbbStudentName->setEditText(QString());
    for (QLineEdit* e : {edtStudentPhone, edtIDCard, edtAddress})
        e->clear();
    for (QComboBox* c : {cbbSchool, cbbGrade, cbbMajor, cbbTeacher, cbbClasstime, cbbClassroom, cbbRemark})
        c->setEditText(QString());
}

void TfrmEdit::ClearCurrentLine()
{
    m_delegate->closeOpenEditor();
    const int line = sgAdd->currentRow();
    if (line >= 0) {
        const QSignalBlocker block(sgAdd);
        for (int c = ColCode; c < LineColumnCount; ++c)
            setCell(line, c, QString());
    }
    RecalculateLine(false);
}

void TfrmEdit::ClearAllLines()
{
    m_delegate->closeOpenEditor();
    {
        const QSignalBlocker block(sgAdd);
        for (int r = 0; r < sgAdd->rowCount(); ++r)
            for (int c = ColCode; c < LineColumnCount; ++c)
                setCell(r, c, QString());
    }
    // An emptied grid takes the row setting again.
    resizeLines(m_settingRows);
    RecalculateLine(false);
    if (sgAdd->rowCount() > 0) sgAdd->setCurrentCell(0, ColCode);
    sgAdd->viewport()->update();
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

CollectedReceipt TfrmEdit::collect() const
{
    CollectedReceipt r;
    TReceiptMain& m = r.main;
    m.Status = cbbStatus->currentText();
    m.ReceiptNo = edtReceiptNo->text();
    // A new receipt is dated when it is stored, unless the operator chose its date;
    // an edited one keeps the date shown.
    if (!m_editing && !m_dateByHand)
        m.ReceiptDate = DateTimeText(Now());
    else
        m.ReceiptDate = DateText(dtpReceiptDate_Date->date()) + u' ' + TimeText(dtpReceiptDate_Time->time());
    m.Paytype = cbbPaytype->checkedText();
    // An edited receipt whose payment was not touched keeps its stored text, also
    // when a method in it has left the list since.
    if (m_editing && !m_loadedPaytype.isNull() && m.Paytype == m_loadedPaytypeTicks)
        m.Paytype = m_loadedPaytype;
    m.Accountant = cbbAccountant->currentText();
    m.Cashier = cbbCashier->currentText();
    m.Remark = cbbRemark->currentText();
    TStudent& s = r.student;
    s.StudentName = cbbStudentName->currentText();
    s.StudentPhone = edtStudentPhone->text();
    s.IDCard = edtIDCard->text();
    s.Address = edtAddress->text();
    s.School = cbbSchool->currentText();
    s.Grade = cbbGrade->currentText();
    s.Major = cbbMajor->currentText();
    s.Teacher = cbbTeacher->currentText();
    s.Classtime = cbbClasstime->currentText();
    s.Classroom = cbbClassroom->currentText();
    r.lines = readLines();
    r.totalText = edtTotal->text();
    r.actualText = edtActual->text();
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
    QString message;
    SaveResult result;
    {
        // A database another program holds is waited for a few seconds.
        const BusyCursor busy;
        result = StoreNewReceipt(r, &message);
    }
    if (result == SaveResult::Refused) {
        ShowHint(message);
        return false;
    }
    // A number taken meanwhile was replaced by a fresh one.
    if (r.main.ReceiptNo != edtReceiptNo->text()) edtReceiptNo->setText(r.main.ReceiptNo);
    if (result != SaveResult::Saved) {
        if (!message.isEmpty()) ShowError(message);
        return false;
    }
    makeCurrent(r);
    if (showDone) ShowDone(QStringLiteral("保存成功，可在【历史记录】界面继续打印"));
    refreshHistory();
    edtReceiptNo->setText(NewReceiptNo());
    ClearStudentInfo();
    ClearAllLines();
    startReceiptDate();
    return true;
}

void TfrmEdit::refreshHistory()
{
    if (auto* list = qobject_cast<TfrmList*>(WindowRegistry::existing(QStringLiteral("frmList"))))
        list->BindReceiptMain();
}

void TfrmEdit::printReport(bool isPreview)
{
    auto* list = WindowRegistry::get<TfrmList>(QStringLiteral("frmList"));
    using Outcome = TfrmList::PrintOutcome;
    const Outcome outcome = list ? list->PrintReport(isPreview) : Outcome::Refused;
    // The receipt is stored either way: saving it again would store it twice.
    if (outcome == Outcome::Refused)
        ShowHint(isPreview ? QStringLiteral("单据已保存，但无法预览") : QStringLiteral("单据已保存，但没有打印"));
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
    QString message;
    SaveResult result;
    {
        const BusyCursor busy;
        result = StoreEditedReceipt(r, &message);
    }
    if (result == SaveResult::Refused) {
        ShowHint(message);
        return;
    }
    if (result != SaveResult::Saved) {
        if (!message.isEmpty()) ShowError(message);
        return;
    }
    refreshHistory();
    edtReceiptNo->setText(NewReceiptNo());
    EndEdit();
    ShowDone(QStringLiteral("修改成功"));
}

void TfrmEdit::btnCancelClick()
{
    EndEdit();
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
    if (auto* numbering = window()->findChild<QAction*>(QStringLiteral("mniReceiptNO")))
        numbering->setEnabled(!editing && WindowRegistry::has(QStringLiteral("frmReceiptNo")));
    edtReceiptNo->setEnabled(!editing);
    cbbStatus->setEnabled(!editing);
    btnCancel->setEnabled(editing);
    btnEdit->setEnabled(editing);
    for (QPushButton* b : {btnSave, btnSave_Preview, btnSave_Print})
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
    cbbStudentName->setEditText(s.StudentName);
    edtStudentPhone->setText(s.StudentPhone);
    cbbSchool->setEditText(s.School);
    cbbGrade->setEditText(s.Grade);
    edtIDCard->setText(s.IDCard);
    edtAddress->setText(s.Address);
    cbbMajor->setEditText(s.Major);
    cbbTeacher->setEditText(s.Teacher);
    cbbClasstime->setEditText(s.Classtime);
    cbbClassroom->setEditText(s.Classroom);
    SetComboBox(cbbStatus, m.Status);
    SetComboBox(cbbPaytype, m.Paytype);
    m_loadedPaytype = m.Paytype;
    m_loadedPaytypeTicks = cbbPaytype->checkedText();
    edtReceiptNo->setText(m.ReceiptNo);
    const QDateTime date = QDateTime::fromString(m.ReceiptDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (date.isValid()) showReceiptDate(date);
    Decimal value;
    edtTotal->setText(FixedText(ReadNumber(m.Total, &value) ? value : Decimal()));
    edtActual->setText(FixedText(ReadNumber(m.Actual, &value) ? value : Decimal()));
    cbbAccountant->setEditText(m.Accountant);
    cbbCashier->setEditText(m.Cashier);
    cbbRemark->setEditText(m.Remark);
}

void TfrmEdit::ShowReceiptDetail()
{
    const LineGrid stored = LoadReceiptDetail(AppState::ReceiptMain.ReceiptNo);
    // Every stored line gets a row: a line not shown would be dropped by the next save.
    if (stored.size() > sgAdd->rowCount()) resizeLines(int(stored.size()));
    const QSignalBlocker block(sgAdd);
    for (int r = 0; r < stored.size() && r < sgAdd->rowCount(); ++r)
        for (int c = ColCode; c < LineColumnCount; ++c)
            setCell(r, c, stored.at(r)[c]);
    sgAdd->viewport()->update();
}
