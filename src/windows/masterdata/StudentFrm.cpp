#include "windows/masterdata/StudentFrm.h"

#include "widgets/ComboHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "windows/masterdata/ImportStudentFrm.h"
#include "windows/masterdata/MasterDataParts.h"
#include "widgets/ApplyTranslate.h"
#include "ui_StudentFrm.h"

#include <QMenu>

namespace {
QString text(const QWidget* control)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(control)) return e->text();
    if (const auto* c = qobject_cast<const QComboBox*>(control)) return c->currentText();
    return {};
}

void setText(QWidget* control, const QString& value)
{
    if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(value);
    else if (auto* c = qobject_cast<QComboBox*>(control))
        c->setEditText(value);
}
} // namespace

TfrmStudent::TfrmStudent(QWidget* parent) : TfrmBase(parent), ui(std::make_unique<Ui::frmStudent>())
{
    ui->setupUi(this);
    TakeButtons(*ui);

    tvStudent = new TDataGrid(QStringLiteral("tvStudent"), this);
    tvStudent->setColumns(
        {{QStringLiteral("Id"), QString(), QStringLiteral("Id"), 40, false},
         {QStringLiteral("School"), QStringLiteral("学校信息"), QStringLiteral("School"), 120},
         {QStringLiteral("Grade"), QStringLiteral("班级信息"), QStringLiteral("Grade"), 120},
         {QStringLiteral("StudentName"), QStringLiteral("学生姓名"), QStringLiteral("StudentName"), 120},
         {QStringLiteral("StudentPhone"), QStringLiteral("学生电话"), QStringLiteral("StudentPhone"), 120, true, false,
          GridDisplay::Phone},
         {QStringLiteral("IDCard"), QStringLiteral("身份证号"), QStringLiteral("IDCard"), 150, true, false,
          GridDisplay::IdCard},
         {QStringLiteral("Address"), QStringLiteral("现住地址"), QStringLiteral("Address"), 200},
         {QStringLiteral("Major"), QStringLiteral("上课内容"), QStringLiteral("Major"), 120},
         {QStringLiteral("Teacher"), QStringLiteral("上课老师"), QStringLiteral("Teacher"), 120},
         {QStringLiteral("Classtime"), QStringLiteral("上课时间"), QStringLiteral("Classtime"), 120},
         {QStringLiteral("Classroom"), QStringLiteral("上课地点"), QStringLiteral("Classroom"), 120}});
    tvStudent->setKeyField(QStringLiteral("Id"));
    pmList = AttachGridMenu(tvStudent, this);
    ui->layGrid->addWidget(tvStudent);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmStudent::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmStudent::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmStudent::btnDeleteClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TfrmStudent::btnDeleteAllClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmStudent::btnCleanClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmStudent::btnCancelClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmStudent::btnRefreshClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmStudent::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmStudent::btnImportClick);
    connect(tvStudent, &TDataGrid::cellClicked, this, &TfrmStudent::tvStudentCellClick);
    connect(tvStudent, &TDataGrid::cellDoubleClicked, this, &TfrmStudent::tvStudentCellDblClick);
    setState(State::Initial);
}

TfrmStudent::~TfrmStudent() = default;

QList<QWidget*> TfrmStudent::fieldControls() const
{
    return {ui->cbbSchool,  ui->cbbGrade, ui->edtStudentName, ui->edtStudentPhone, ui->edtIDCard,
            ui->edtAddress, ui->cbbMajor, ui->cbbTeacher,     ui->cbbClasstime,    ui->cbbClassroom};
}

void TfrmStudent::FormShow()
{
    // Filling the lists lets events run, which must not happen inside the show itself.
    QMetaObject::invokeMethod(this, &TfrmStudent::showingSteps, Qt::QueuedConnection);
}

void TfrmStudent::showingSteps()
{
    const struct
    {
        QComboBox* box;
        const char* table;
    } lists[] = {{ui->cbbSchool, "tb_School"},       {ui->cbbGrade, "tb_Grade"},
                 {ui->cbbMajor, "tb_Major"},         {ui->cbbTeacher, "tb_Teacher"},
                 {ui->cbbClasstime, "tb_Classtime"}, {ui->cbbClassroom, "tb_Classroom"}};
    for (const auto& l : lists) {
        BindComboBox(l.box, QStringLiteral("select * from ") + QLatin1String(l.table) + QStringLiteral(" order by ID"),
                     QStringLiteral("Name"));
        // The school list is kept in order.
        if (l.box == ui->cbbSchool && ui->cbbSchool->count() > 0) {
            ui->cbbSchool->model()->sort(0);
            ui->cbbSchool->setCurrentIndex(0);
        }
    }
    BindStudent();
    ApplyTranslate(this, {tvStudent});
}

void TfrmStudent::BindStudent()
{
    BindcxGrid(tvStudent, QStringLiteral("select * from tb_Student order by Id"));
}

void TfrmStudent::readForm()
{
    const QList<QWidget*> c = fieldControls();
    QString* targets[] = {&m_student.School,       &m_student.Grade,   &m_student.StudentName,
                          &m_student.StudentPhone, &m_student.IDCard,  &m_student.Address,
                          &m_student.Major,        &m_student.Teacher, &m_student.Classtime,
                          &m_student.Classroom};
    // A blank field is stored as a blank text, never as NULL.
    for (int i = 0; i < c.size(); ++i)
        *targets[i] = StoredText(text(c.at(i)).trimmed());
}

void TfrmStudent::clearFields()
{
    for (QWidget* c : fieldControls()) {
        if (auto* box = qobject_cast<QComboBox*>(c)) {
            box->setCurrentIndex(-1);
            box->clearEditText();
        } else {
            static_cast<QLineEdit*>(c)->clear();
        }
    }
}

void TfrmStudent::btnAddClick()
{
    readForm();
    if (ExistsStudent(m_student)) {
        lblMsg->setText(QStringLiteral("提示: ") + ui->dxLayoutItem_StudentName->text() +
                        QStringLiteral("已存在 ") + m_student.StudentName);
        return;
    }
    if (!InsertStudent(m_student)) {
        lblMsg->setText(QStringLiteral("提示: 增加失败"));
        return;
    }
    BindStudent();
    clearFields();
    lblMsg->setText(QStringLiteral("提示: 增加成功"));
}

void TfrmStudent::btnEditClick()
{
    readForm();
    if (!UpdateStudent(m_student)) {
        lblMsg->setText(QStringLiteral("提示: 修改失败"));
        return;
    }
    clearFields();
    setState(State::Browsing);
    BindStudent();
    lblMsg->setText(QStringLiteral("提示: 修改成功"));
}

void TfrmStudent::btnDeleteClick()
{
    const int record = tvStudent->focusedRecord();
    const auto shown = [this, record](const char* field) {
        return record >= 0 ? tvStudent->model()->fieldValue(record, QString::fromLatin1(field)).toString().trimmed()
                           : QString();
    };
    const QString name = shown("StudentName"), phone = shown("StudentPhone");
    if (!MayDeleteData() ||
        !ConfirmDelete(QStringLiteral("学生 %1%2").arg(name, phone.isEmpty() ? QString() : QStringLiteral("（%1）").arg(phone))))
        return;
    if (!DeleteStudent(m_student.id)) {
        lblMsg->setText(QStringLiteral("提示: 删除失败"));
        return;
    }
    BindStudent();
    clearFields();
    setState(State::Browsing);
    lblMsg->setText(QStringLiteral("提示: 删除成功"));
}

void TfrmStudent::btnDeleteAllClick()
{
    if (!MayDeleteData() || !ConfirmDeleteAll()) return;
    if (!DeleteAllStudents()) {
        lblMsg->setText(QStringLiteral("提示: 全部删除失败"));
        return;
    }
    BindStudent();
    clearFields();
    setState(State::Browsing);
    lblMsg->setText(QStringLiteral("提示: 全部删除成功"));
}

void TfrmStudent::btnCleanClick()
{
    clearFields();
}

void TfrmStudent::btnCancelClick()
{
    clearFields();
    setState(State::Browsing);
}

void TfrmStudent::btnRefreshClick()
{
    BindStudent();
}

void TfrmStudent::btnExportClick()
{
    ExportcxGrid(windowTitle(), tvStudent, true);
}

void TfrmStudent::btnImportClick()
{
    if (!m_import) m_import = new TfrmImportStudent([this] { BindStudent(); }, this);
    m_import->show();
    m_import->raise();
    m_import->activateWindow();
}

void TfrmStudent::tvStudentCellClick()
{
    m_student.id = GetcxGridKeyValue(tvStudent);
}

void TfrmStudent::tvStudentCellDblClick()
{
    setState(State::Editing);
    m_student.id = GetcxGridKeyValue(tvStudent);
    const std::optional<TStudent> s = FindStudent(m_student.id);
    if (!s) return;
    const QString values[] = {s->School,  s->Grade, s->StudentName, s->StudentPhone, s->IDCard,
                              s->Address, s->Major, s->Teacher,     s->Classtime,    s->Classroom};
    const QList<QWidget*> c = fieldControls();
    for (int i = 0; i < c.size(); ++i)
        setText(c.at(i), values[i]);
}
