#include "windows/masterdata/StudentFrm.h"

#include "core/db/ADOHelper.h"
#include "widgets/ComboHelper.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridHelper.h"
#include "core/masterdata/BaseHelper.h"
#include "windows/masterdata/ImportStudentFrm.h"
#include "windows/masterdata/MasterDataParts.h"
#include "widgets/ApplyTranslate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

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

// The key as the integer the Id column holds; anything else matches no row.
QVariant idValue(const QString& id)
{
    bool ok = false;
    const qlonglong v = id.toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(id);
}
} // namespace

TfrmStudent::TfrmStudent(QWidget* parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmStudent"));
    setWindowTitle(QStringLiteral("学生信息"));

    auto* group = new QGroupBox(QStringLiteral("编辑"), this);
    group->setObjectName(QStringLiteral("dxLayoutGroupEdit"));
    cbbSchool = MakeCombo("cbbSchool", group);
    cbbGrade = MakeCombo("cbbGrade", group);
    edtStudentName = MakeEdit("edtStudentName", group);
    edtStudentPhone = MakeEdit("edtStudentPhone", group);
    edtIDCard = MakeEdit("edtIDCard", group);
    edtAddress = MakeEdit("edtAddress", group);
    cbbMajor = MakeCombo("cbbMajor", group);
    cbbTeacher = MakeCombo("cbbTeacher", group);
    cbbClasstime = MakeCombo("cbbClasstime", group);
    cbbClassroom = MakeCombo("cbbClassroom", group);

    const struct
    {
        const char16_t* caption;
        const char* name;
        QWidget* control;
    } fields[] = {{u"学校信息", "dxLayoutItem_School", cbbSchool},
                  {u"班级信息", "dxLayoutItem_Grade", cbbGrade},
                  {u"学生姓名", "dxLayoutItem_StudentName", edtStudentName},
                  {u"学生电话", "dxLayoutItem_StudentPhone", edtStudentPhone},
                  {u"身份证号", "dxLayoutItem_IDCard", edtIDCard},
                  {u"现住地址", "dxLayoutItem_Address", edtAddress},
                  {u"上课内容", "dxLayoutItem_Major", cbbMajor},
                  {u"上课老师", "dxLayoutItem_Teacher", cbbTeacher},
                  {u"上课时间", "dxLayoutItem_Classtime", cbbClasstime},
                  {u"上课地点", "dxLayoutItem_Classroom", cbbClassroom}};
    auto* form = new QGridLayout;
    int i = 0;
    for (const auto& f : fields) {
        QLabel* caption = MakeCaption(QString::fromUtf16(f.caption), f.name, group);
        caption->setBuddy(f.control);
        if (f.control == edtStudentName) dxLayoutItem_StudentName = caption;
        // Two fields a row.
        form->addWidget(caption, i / 2, (i % 2) * 2);
        form->addWidget(f.control, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    QHBoxLayout* buttons = MakeButtonRow(QStringLiteral("提示"), group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(form);
    groupLayout->addLayout(buttons);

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

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group);
    outer->addWidget(tvStudent, 1);
    resize(1100, 640);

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

QList<QWidget*> TfrmStudent::fieldControls() const
{
    return {cbbSchool,  cbbGrade, edtStudentName, edtStudentPhone, edtIDCard,
            edtAddress, cbbMajor, cbbTeacher,     cbbClasstime,    cbbClassroom};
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
    } lists[] = {{cbbSchool, "tb_School"},   {cbbGrade, "tb_Grade"},         {cbbMajor, "tb_Major"},
                 {cbbTeacher, "tb_Teacher"}, {cbbClasstime, "tb_Classtime"}, {cbbClassroom, "tb_Classroom"}};
    for (const auto& l : lists) {
        BindComboBox(l.box, QStringLiteral("select * from ") + QLatin1String(l.table),
                     QStringLiteral("Name"));
        // The school list is kept in order.
        if (l.box == cbbSchool && cbbSchool->count() > 0) {
            cbbSchool->model()->sort(0);
            cbbSchool->setCurrentIndex(0);
        }
    }
    BindStudent();
    ApplyTranslate(this, {tvStudent});
}

void TfrmStudent::BindStudent()
{
    BindcxGrid(tvStudent, QStringLiteral("select * from tb_Student"));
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
        lblMsg->setText(QStringLiteral("提示: ") + dxLayoutItem_StudentName->text() +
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
    const TStudent& s = m_student;
    if (!UpdateSQL(
            QStringLiteral("update tb_Student set School = ?, Grade = ?, StudentName = ?, StudentPhone = ?, "
                           "IDCard = ?, Address = ?, Major = ?, Teacher = ?, Classtime = ?, Classroom = ?\r\n"
                           "where id = ?"),
            {s.School, s.Grade, s.StudentName, s.StudentPhone, s.IDCard, s.Address, s.Major, s.Teacher,
             s.Classtime, s.Classroom, idValue(s.id)})) {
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
    if (!MayDeleteData() || !ConfirmDelete()) return;
    if (!DeleteSQL(QStringLiteral("delete from tb_Student where id = ?"), {idValue(m_student.id)})) {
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
    if (!DeleteSQL(QStringLiteral("delete from tb_Student"))) {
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
    Query q;
    if (!GetQuery(q, QStringLiteral("select * from tb_Student where Id = ?"), {idValue(m_student.id)}) ||
        q.recordCount() == 0)
        return;
    const char* columns[] = {"School",  "Grade", "StudentName", "StudentPhone", "IDCard",
                             "Address", "Major", "Teacher",     "Classtime",    "Classroom"};
    const QList<QWidget*> c = fieldControls();
    for (int i = 0; i < c.size(); ++i)
        setText(c.at(i), q.asString(0, QString::fromLatin1(columns[i])));
}
