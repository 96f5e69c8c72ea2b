#include "windows/masterdata/BaseDataFrm.h"

#include "widgets/Messages.h"
#include "widgets/Shell.h"
#include "widgets/WindowRegistry.h"
#include "core/db/ADOHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "widgets/CheckComboBox.h"
#include "widgets/ComboHelper.h"
#include "widgets/LookupComboBox.h"
#include "widgets/ApplyTranslate.h"
#include "ui_BaseDataFrm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QRegularExpression>

namespace {
const QString kConfirmDeleteAll =
    QStringLiteral("将删除全部数据，删除后不能恢复！\r\r选【是(Y)】继续删除，选【否(N)】取消操作");

// "tb_School" -> "School": the part the linked boxes and windows are named by.
QString listSuffix(const QString& tableName)
{
    QString s = tableName;
    // Only the first "tb_" is taken out, wherever it stands; a name without it is returned
    // unchanged.
    const int at = s.indexOf(QLatin1String("tb_"));
    if (at >= 0) s.remove(at, 3);
    return s;
}

// Table names are pasted into SQL, so only plain identifiers are accepted.
bool isPlainName(const QString& name)
{
    // Static, so the pattern is compiled once. "tb_School" passes; an empty name, a leading digit,
    // a space or a bracket does not.
    static const QRegularExpression ident(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    return ident.match(name).hasMatch();
}

// Calls a parameterless Q_INVOKABLE of window when it has one.
bool invokeIfProvided(QWidget* window, const char* method)
{
    // The lookup wants the full signature, such as "FillSchoolBox()", and finds only methods known
    // to Qt's meta-object system; a plain C++ method counts as absent.
    const QByteArray signature = QByteArray(method) + "()";
    if (window->metaObject()->indexOfMethod(signature.constData()) < 0) return false;
    // A direct call, so the window has finished its refill before this returns.
    return QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
}

} // namespace

// For tb_School this looks for a method FillSchoolBox and then for a box cbbSchool, so renaming
// either one in a window silently ends its refresh.
void RefreshLinkedCombos(const QString& tableName)
{
    if (!isPlainName(tableName)) return;
    const QString suffix = listSuffix(tableName);
    const QString boxName = QStringLiteral("cbb") + suffix;
    const QByteArray filler = (QStringLiteral("Fill") + suffix + QStringLiteral("Box")).toLatin1();
    const QString sql = QStringLiteral("select * from [%1] order by ID").arg(tableName);
    // The entry window first, then the history window; neither is created here.
    for (const QString& key : {QStringLiteral("frmEdit"), QStringLiteral("frmList")}) {
        QWidget* window = WindowRegistry::existing(key);
        if (!window) continue;
        // A window that can fill the box itself does so, and the general binding below is skipped
        // for it.
        if (invokeIfProvided(window, filler.constData())) continue;
        auto* box = window->findChild<QComboBox*>(boxName);
        // Lookup boxes are also QComboBoxes but are not bound here; they are refreshed only
        // through the window's own filler.
        if (!box || qobject_cast<TLookupComboBox*>(box)) continue;
        // The two calls look alike, but the pointer type picks the BindComboBox overload, so the
        // check box kind must be tested before the plain one.
        if (auto* check = qobject_cast<TCheckComboBox*>(box))
            BindComboBox(check, sql, QStringLiteral("Name"));
        else
            BindComboBox(box, sql, QStringLiteral("Name"));
    }
}

TfrmBaseData::TfrmBaseData(const QString& tableName, const QString& fieldCaption, QWidget* parent)
    : TfrmBase(parent), ui(std::make_unique<Ui::frmBaseData>()), m_tableName(tableName),
      m_fieldCaption(fieldCaption)
{
    // The name goes into every statement of this window, and the assertion is compiled out of
    // builds without asserts, so callers must pass a plain identifier.
    Q_ASSERT(isPlainName(tableName));
    // Named before the form is set up, which keeps a name already given.
    setObjectName(QStringLiteral("frm") + listSuffix(tableName));

    ui->setupUi(this);
    setWindowTitle(fieldCaption);
    ui->sg->installEventFilter(this);

    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmBaseData::btnAddClick);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmBaseData::btnEditClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmBaseData::btnDeleteClick);
    connect(ui->btnDeleteAll, &QPushButton::clicked, this, &TfrmBaseData::btnDeleteAllClick);
    connect(ui->btnClean, &QPushButton::clicked, this, &TfrmBaseData::btnCleanClick);
    // Needed beside the signal below: clicking the row that is already current changes no cell,
    // yet has to put its name back in the edit box, for instance after it was cleared.
    connect(ui->sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
    // Moving through the rows with the keys chooses the row as a click does, so
    // the edit box always names the row that 修改 and 删除 act on.
    connect(ui->sg, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Skips changes made while LoadList runs, the loss of a current row (-1) and moves between
        // columns of the same row.
        if (!m_loading && row >= 0 && row != previous) sgClick(row);
    });
}

TfrmBaseData::~TfrmBaseData() = default;

void TfrmBaseData::FormShow()
{
    // 1.-4.
    setItemChosen(false);
    ui->sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("ID"), m_fieldCaption});
    ui->sg->setColumnWidth(0, 50);
    // The ID column is hidden, not left out, because sgClick reads the key from it.
    ui->sg->setColumnHidden(1, true);
    fitNameColumn();
    LoadList();
    ApplyTranslate(this);
}

bool TfrmBaseData::eventFilter(QObject* watched, QEvent* event)
{
    // Only reacts to the resize; the event still goes on to the base class and the grid.
    if (watched == ui->sg && event->type() == QEvent::Resize) fitNameColumn();
    return TfrmBase::eventFilter(watched, event);
}

void TfrmBaseData::fitNameColumn()
{
    const int hidden = ui->sg->isColumnHidden(1) ? 0 : ui->sg->columnWidth(1);
    // The name column takes what is left, less 50 pixels: a grid 400 wide with a number column of
    // 50 and the ID hidden gives 300. It does not go below 50.
    ui->sg->setColumnWidth(2, std::max(50, ui->sg->width() - ui->sg->columnWidth(0) - hidden - 50));
}

void TfrmBaseData::LoadList()
{
    // Stays set until the current cell is cleared, so filling the grid chooses no row.
    m_loading = true;
    Query q;
    // A failed query counts as no rows, so the grid is emptied and the title shows 0.
    const int count =
        GetQuery(q, QStringLiteral("select * from [%1] order by ID").arg(m_tableName)) ? q.recordCount() : 0;
    ui->sg->clearContents();
    ui->sg->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        // A running number from 1, independent of the ID, so deletions leave no gaps in it.
        auto* no = new QTableWidgetItem(QString::number(r + 1));
        no->setTextAlignment(Qt::AlignCenter);
        auto* id = new QTableWidgetItem(q.asString(r, QStringLiteral("ID")));
        id->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* name = new QTableWidgetItem(q.asString(r, QStringLiteral("Name")));
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The table takes ownership of the items, and clearContents deletes those of the previous
        // load.
        ui->sg->setItem(r, 0, no);
        ui->sg->setItem(r, 1, id);
        ui->sg->setItem(r, 2, name);
        // Repaint between rows, but take no clicks while the grid is half filled.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // With no current row, moving to any row afterwards, even the first, counts as a change and
    // chooses it.
    ui->sg->setCurrentCell(-1, -1);
    ui->dxLayoutGroupList->setTitle(QStringLiteral("记录: ") + QString::number(count));
    m_loading = false;
}

void TfrmBaseData::sgClick(int row)
{
    // A row out of range or without its items is ignored, leaving m_item and the buttons as they
    // were.
    if (row < 0 || row >= ui->sg->rowCount() || !ui->sg->item(row, 1) || !ui->sg->item(row, 2)) return;
    m_item.Id = ui->sg->item(row, 1)->text();
    m_item.Name = ui->sg->item(row, 2)->text();
    ui->edtName->setText(m_item.Name);
    setItemChosen(true);
}

void TfrmBaseData::setItemChosen(bool chosen)
{
    ui->btnEdit->setEnabled(chosen);
    ui->btnDelete->setEnabled(chosen);
}

// Writes the trimmed text into m_item.Name even when it is empty, but leaves m_item.Id alone, so
// an edit still aims at the chosen row.
bool TfrmBaseData::validate()
{
    m_item.Name = ui->edtName->text().trimmed();
    if (!m_item.Name.isEmpty()) return true;
    ui->lblMsg->setText(QStringLiteral("提示: 请填写名称"));
    ui->edtName->setFocus();
    return false;
}

void TfrmBaseData::btnAddClick()
{
    addItem();
    AfterChangeAttempt();
}

void TfrmBaseData::btnEditClick()
{
    editItem();
    AfterChangeAttempt();
}

void TfrmBaseData::btnDeleteClick()
{
    deleteItem();
    AfterChangeAttempt();
}

void TfrmBaseData::btnDeleteAllClick()
{
    deleteAll();
    AfterChangeAttempt();
}

// Clears the text only; the chosen row and the state of the buttons stay.
void TfrmBaseData::btnCleanClick()
{
    ui->edtName->clear();
}

bool TfrmBaseData::addItem()
{
    if (!validate()) return false;
    if (Exists(m_tableName, QStringLiteral("Name"), m_item.Name)) {
        ui->lblMsg->setText(QStringLiteral("提示: 名称已存在 ") + m_item.Name);
        return false;
    }
    if (!AddListName(m_tableName, m_item.Name)) {
        ui->lblMsg->setText(QStringLiteral("提示: 增加失败"));
        return false;
    }
    ui->lblMsg->setText(QStringLiteral("提示: 增加成功"));
    LoadList();
    ui->edtName->clear();
    RefreshLinkedCombos();
    return true;
}

bool TfrmBaseData::editItem()
{
    if (!validate()) return false;
    if (!RenameListItem(m_tableName, m_item.Id, m_item.Name)) {
        ui->lblMsg->setText(QStringLiteral("提示: 修改失败"));
        return false;
    }
    afterRemovingChange(QStringLiteral("提示: 修改成功"));
    return true;
}

bool TfrmBaseData::deleteItem()
{
    if (!ShowConfirm(QStringLiteral("确定要删除“%1”吗？\r\r选【是(Y)】继续删除，选【否(N)】取消操作").arg(m_item.Name)))
        return false;
    if (!DeleteListItem(m_tableName, m_item.Id)) {
        ui->lblMsg->setText(QStringLiteral("提示: 删除失败"));
        return false;
    }
    afterRemovingChange(QStringLiteral("提示: 删除成功"));
    return true;
}

bool TfrmBaseData::deleteAll()
{
    if (!ShowConfirm(kConfirmDeleteAll)) return false;
    if (!DeleteAllListItems(m_tableName)) {
        ui->lblMsg->setText(QStringLiteral("提示: 全部删除失败"));
        return false;
    }
    afterRemovingChange(QStringLiteral("提示: 全部删除成功"));
    return true;
}

// After a successful edit or delete the window returns to browsing.
void TfrmBaseData::afterRemovingChange(const QString& message)
{
    ui->lblMsg->setText(message);
    LoadList();
    // The row in m_item may be gone or renamed, so editing and deleting wait until a row is chosen
    // again.
    setItemChosen(false);
    ui->edtName->clear();
    RefreshLinkedCombos();
}

// Hides the free function of the same name inside the class, hence the leading colons in the call;
// without them the lookup would stop at this method, which takes no argument.
void TfrmBaseData::RefreshLinkedCombos()
{
    ::RefreshLinkedCombos(m_tableName);
}

// ---- the status and discount lists ------------------------------------------

TfrmStatus::TfrmStatus(QWidget* parent)
    : TfrmBaseData(QStringLiteral("tb_Status"), QStringLiteral("单据状态"), parent)
{
    ui->itemName->setText(QStringLiteral("单据状态"));
}

// Does nothing when the history window does not exist or has no such method.
void TfrmStatus::AfterChangeAttempt()
{
    // The submenu lists the statuses as stored now, even after a refused change.
    if (QWidget* list = WindowRegistry::existing(QStringLiteral("frmList")))
        invokeIfProvided(list, "InitPopupStatus");
}

TfrmDiscount::TfrmDiscount(QWidget* parent)
    : TfrmBaseData(QStringLiteral("tb_Discount"), QStringLiteral("折扣设置"), parent)
{
    ui->dxLayoutGroupEdit->setTitle(
        QStringLiteral("编辑（温馨提示：10 表示不打折，6 表示打六折，8 表示打八折，8.8 表示打八点八折）"));
    // A discount is stored in the Name column like any other entry, so the limit to numeric keys
    // is put on the name box.
    InstallNumericKeyFilter(ui->edtName);
}

// Only stores how to make each window; one is built when its key, such as "BaseData:tb_School", is
// asked for.
void RegisterBaseDataWindows()
{
    const struct
    {
        const char* table;
        const char16_t* caption;
    } lists[] = {{"tb_School", u"学校信息"},  {"tb_Grade", u"班级信息"},     {"tb_Major", u"上课内容"},
                 {"tb_Teacher", u"上课老师"}, {"tb_Classtime", u"上课时间"}, {"tb_Classroom", u"上课地点"},
                 {"tb_Paytype", u"收款方式"}, {"tb_Accountant", u"会计"},    {"tb_Cashier", u"出纳"},
                 {"tb_Remark", u"备注"}};
    for (const auto& l : lists) {
        const QString table = QString::fromLatin1(l.table);
        const QString caption = QString::fromUtf16(l.caption);
        // Table and caption are captured by value, since the function runs after this loop has
        // ended.
        WindowRegistry::registerWindow(QStringLiteral("BaseData:") + table, [table, caption](QWidget* owner) {
            return new TfrmBaseData(table, caption, owner);
        });
    }
    // These two have classes of their own, so they are registered apart and must stay out of the
    // table above, which would make plain windows for them.
    WindowRegistry::registerWindow(QStringLiteral("BaseData:tb_Status"),
                                   [](QWidget* owner) { return new TfrmStatus(owner); });
    WindowRegistry::registerWindow(QStringLiteral("BaseData:tb_Discount"),
                                   [](QWidget* owner) { return new TfrmDiscount(owner); });
}
