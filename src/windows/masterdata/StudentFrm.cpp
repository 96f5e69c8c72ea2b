#include "windows/masterdata/StudentFrm.h"

#include "core/masterdata/BaseHelper.h"
#include "widgets/ApplyTranslate.h"
#include "widgets/ComboHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "windows/masterdata/ImportStudentFrm.h"
#include "ui_StudentFrm.h"

namespace {
// Covers the two kinds of box this window uses; a null pointer or another widget type gives an
// empty string.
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

TfrmStudent::TfrmStudent(QWidget* parent)
    : TfrmMasterData(AfterDelete::Browse, parent), ui(std::make_unique<Ui::frmStudent>())
{
    ui->setupUi(this);
    TakeButtons(*ui);

    auto* tvStudent = new TDataGrid(QStringLiteral("tvStudent"), this);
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
    attachGrid(tvStudent, ui->layGrid);
}

// Defined here because the header only forward-declares Ui::frmStudent, and unique_ptr needs the
// complete type to delete it.
TfrmStudent::~TfrmStudent() = default;

// The order is a contract: readForm pairs these boxes by index with members of m_student, and
// tvStudentCellDblClick pairs them with column names. Both loop up to the size of this list, so a
// box added here needs an entry at the same place in both arrays, or they are read past their end.
QList<QWidget*> TfrmStudent::fieldControls() const
{
    return {ui->cbbSchool,  ui->cbbGrade, ui->edtStudentName, ui->edtStudentPhone, ui->edtIDCard,
            ui->edtAddress, ui->cbbMajor, ui->cbbTeacher,     ui->cbbClasstime,    ui->cbbClassroom};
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
    ApplyTranslate(this, {grid()});
}

void TfrmStudent::BindStudent()
{
    BindcxGrid(grid(), QStringLiteral("select * from tb_Student order by Id"));
}

// Fills the ten text fields only. m_student.id keeps the key of the row last clicked, which is
// what lets btnEditClick update that row with the new texts.
void TfrmStudent::readForm()
{
    const QList<QWidget*> c = fieldControls();
    // Same order as fieldControls: index 3, for instance, pairs edtStudentPhone with StudentPhone.
    QString* targets[] = {&m_student.School,       &m_student.Grade,   &m_student.StudentName,
                          &m_student.StudentPhone, &m_student.IDCard,  &m_student.Address,
                          &m_student.Major,        &m_student.Teacher, &m_student.Classtime,
                          &m_student.Classroom};
    // A blank field is stored as a blank text, never as NULL.
    for (int i = 0; i < c.size(); ++i)
        *targets[i] = StoredText(text(c.at(i)).trimmed());
}

// Empties the boxes but not m_student, so the selected key and the fields last read survive.
void TfrmStudent::clearFields()
{
    for (QWidget* c : fieldControls()) {
        if (auto* box = qobject_cast<QComboBox*>(c)) {
            // Dropping the selection and then the edit text leaves neither a chosen entry nor
            // freely typed text behind.
            box->setCurrentIndex(-1);
            box->clearEditText();
        } else {
            // The unchecked cast relies on fieldControls returning nothing but combo boxes and
            // line edits.
            static_cast<QLineEdit*>(c)->clear();
        }
    }
}

bool TfrmStudent::isDuplicate()
{
    return ExistsStudent(m_student);
}

QString TfrmStudent::duplicateMessage()
{
    return QStringLiteral("提示: ") + ui->dxLayoutItem_StudentName->text() + QStringLiteral("已存在 ") +
           m_student.StudentName;
}

bool TfrmStudent::insertRecord() { return InsertStudent(m_student); }
bool TfrmStudent::updateRecord() { return UpdateStudent(m_student); }
bool TfrmStudent::deleteRecord() { return DeleteStudent(m_student.id); }
bool TfrmStudent::deleteAllRecords() { return DeleteAllStudents(); }

QString TfrmStudent::deleteWhat(int record) const
{
    const QString name = shownField(record, "StudentName"), phone = shownField(record, "StudentPhone");
    return QStringLiteral("学生 %1%2").arg(name, phone.isEmpty() ? QString() : QStringLiteral("（%1）").arg(phone));
}

QWidget* TfrmStudent::makeImportWindow()
{
    return new TfrmImportStudent([this] { BindStudent(); }, this);
}

void TfrmStudent::showStored()
{
    const std::optional<TStudent> s = FindStudent(m_student.id);
    if (!s) return;
    const QString values[] = {s->School,  s->Grade, s->StudentName, s->StudentPhone, s->IDCard,
                              s->Address, s->Major, s->Teacher,     s->Classtime,    s->Classroom};
    const QList<QWidget*> c = fieldControls();
    for (int i = 0; i < c.size(); ++i)
        setText(c.at(i), values[i]);
}
