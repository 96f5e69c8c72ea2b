#include "core/masterdata/BaseHelper.h"

#include "core/db/ADOHelper.h"
#include "core/receipts/ReceiptLines.h"

#include <QRegularExpression>

namespace {
// Table names are written into the statements, so only plain identifiers pass.
bool plainTable(const QString& table, const char* method)
{
    static const QRegularExpression ident(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    if (ident.match(table).hasMatch()) return true;
    ReportError(QString::fromLatin1(method), QStringLiteral("invalid table name: %1").arg(table));
    return false;
}

// The key as the integer the ID column holds, or nothing: a key that is no
// number matches no row, and is not sent (the server would refuse it).
std::optional<qlonglong> idValue(const QString& id)
{
    bool ok = false;
    const qlonglong v = id.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}
} // namespace

QStringList GetNameList(const QString& table)
{
    if (!plainTable(table, "GetNameList")) return {};
    return GetValueList(QStringLiteral("select Name from [%1] order by ID").arg(table));
}

bool AddListName(const QString& table, const QString& name)
{
    return plainTable(table, "ExecSQL") && InsertSQL(QStringLiteral("insert into [%1](Name) values(?)").arg(table), {name});
}

bool RenameListItem(const QString& table, const QString& id, const QString& name)
{
    const auto key = idValue(id);
    return plainTable(table, "ExecSQL") && key &&
           UpdateSQL(QStringLiteral("update [%1] set Name = ? where ID = ?").arg(table), {name, *key});
}

bool DeleteListItem(const QString& table, const QString& id)
{
    const auto key = idValue(id);
    return plainTable(table, "ExecSQL") && key &&
           DeleteSQL(QStringLiteral("delete from [%1] where ID = ?").arg(table), {*key});
}

bool DeleteAllListItems(const QString& table)
{
    return plainTable(table, "ExecSQL") && DeleteSQL(QStringLiteral("delete from [%1]").arg(table));
}

QStringList GetDiscountList() { return GetValueList(QStringLiteral("select Name from tb_Discount order by ID")); }

namespace {
// A field never left empty by the caller would bind as NULL, and NULL equals
// nothing: a student stored without a class could then be added again and again.
// Every field is stored as text, blank included.
QString text(const QString& v) { return v.isNull() ? QStringLiteral("") : v; }
} // namespace

bool ExistsStudent(const TStudent& s)
{
    return Exists(QStringLiteral("select * from tb_Student where School = ? and Grade = ? and StudentName = ?"),
                  {text(s.School), text(s.Grade), text(s.StudentName)});
}

bool InsertStudent(const TStudent& s)
{
    return InsertSQL(QStringLiteral("insert into tb_Student (School, Grade, StudentName, StudentPhone, IDCard, "
                                    "Address, Major, Teacher, Classtime, Classroom)\r\n"
                                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {text(s.School), text(s.Grade), text(s.StudentName), text(s.StudentPhone), text(s.IDCard),
                      text(s.Address), text(s.Major), text(s.Teacher), text(s.Classtime), text(s.Classroom)});
}

bool UpdateStudent(const TStudent& s)
{
    const auto key = idValue(s.id);
    return key && UpdateSQL(QStringLiteral("update tb_Student set School = ?, Grade = ?, StudentName = ?, StudentPhone = ?, "
                                    "IDCard = ?, Address = ?, Major = ?, Teacher = ?, Classtime = ?, Classroom = ?\r\n"
                                    "where id = ?"),
                     {text(s.School), text(s.Grade), text(s.StudentName), text(s.StudentPhone), text(s.IDCard),
                      text(s.Address), text(s.Major), text(s.Teacher), text(s.Classtime), text(s.Classroom),
                      *key});
}

bool DeleteStudent(const QString& id)
{
    const auto key = idValue(id);
    return key && DeleteSQL(QStringLiteral("delete from tb_Student where id = ?"), {*key});
}

bool DeleteAllStudents() { return DeleteSQL(QStringLiteral("delete from tb_Student")); }

std::optional<TStudent> FindStudent(const QString& id)
{
    const auto key = idValue(id);
    Query q;
    if (!key || !GetQuery(q, QStringLiteral("select * from tb_Student where Id = ?"), {*key}) || q.recordCount() == 0)
        return std::nullopt;
    const auto f = [&q](const char* name) { return q.asString(0, QString::fromLatin1(name)); };
    TStudent s;
    s.id = f("Id");
    s.School = f("School");
    s.Grade = f("Grade");
    s.StudentName = f("StudentName");
    s.StudentPhone = f("StudentPhone");
    s.IDCard = f("IDCard");
    s.Address = f("Address");
    s.Major = f("Major");
    s.Teacher = f("Teacher");
    s.Classtime = f("Classtime");
    s.Classroom = f("Classroom");
    return s;
}

// Compares the name alone, unlike the bulk import, which takes code and name together as the key.
bool ExistsProduct(const TProduct& p)
{
    return Exists(QStringLiteral("tb_Product"), QStringLiteral("Name"), text(p.Name));
}

bool InsertProduct(const TProduct& p)
{
    return InsertSQL(QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, "
                                    "Remark)\r\nvalues (?, ?, ?, ?, ?, ?, ?)"),
                     {text(p.Code), text(p.Name), text(p.ProUnit), text(p.Price), text(p.Discount),
                      text(p.DiscountPrice), text(p.Remark)});
}

bool UpdateProduct(const TProduct& p)
{
    const auto key = idValue(p.id);
    return key && UpdateSQL(QStringLiteral("update tb_Product set Code = ?, Name = ?, ProUnit = ?, Price = ?, Discount = ?, "
                                    "DiscountPrice = ?, Remark = ?\r\nwhere Id = ?"),
                     {text(p.Code), text(p.Name), text(p.ProUnit), text(p.Price), text(p.Discount),
                      text(p.DiscountPrice), text(p.Remark), *key});
}

bool DeleteProduct(const QString& id)
{
    const auto key = idValue(id);
    return key && DeleteSQL(QStringLiteral("delete from tb_Product where Id = ?"), {*key});
}

bool DeleteAllProducts() { return DeleteSQL(QStringLiteral("delete from tb_Product")); }

std::optional<TProduct> FindProduct(const QString& id)
{
    const auto key = idValue(id);
    Query q;
    if (!key || !GetQuery(q, QStringLiteral("select * from tb_Product where Id = ?"), {*key}) || q.recordCount() == 0)
        return std::nullopt;
    const auto f = [&q](const char* name) { return q.asString(0, QString::fromLatin1(name)); };
    TProduct p;
    p.id = f("Id");
    p.Code = f("Code");
    p.Name = f("Name");
    p.ProUnit = f("ProUnit");
    p.Price = f("Price");
    p.Discount = f("Discount");
    p.DiscountPrice = f("DiscountPrice");
    p.Remark = f("Remark");
    return p;
}

SqlStatement InsertStudentIfNew(const TStudent& s)
{
    return {QStringLiteral("insert into tb_Student (School, Grade, StudentName, StudentPhone, IDCard, Address, Major, "
                           "Teacher, Classtime, Classroom)\r\n"
                           "select ?, ?, ?, ?, ?, ?, ?, ?, ?, ? where not exists (select 1 from tb_Student where "
                           "School = ? and Grade = ? and StudentName = ?)"),
            {text(s.School), text(s.Grade), text(s.StudentName), text(s.StudentPhone), text(s.IDCard), text(s.Address),
             text(s.Major), text(s.Teacher), text(s.Classtime), text(s.Classroom), text(s.School), text(s.Grade),
             text(s.StudentName)}};
}

SqlStatement InsertProductIfNew(const TProduct& p)
{
    // A value in a select list has no column to take its type from.
    return {QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, Remark)\r\n"
                           "select ?, ?, ?, cast(? as double precision), cast(? as double precision), "
                           "cast(? as double precision), ? where not exists (select 1 from tb_Product where Name = ?)"),
            {text(p.Code), text(p.Name), text(p.ProUnit), text(p.Price), text(p.Discount), text(p.DiscountPrice),
             text(p.Remark), text(p.Name)}};
}

// There is no "order by", so callers cannot count on the order of the units.
QStringList GetProUnitList() { return GetValueList(QStringLiteral("select distinct ProUnit from tb_Product")); }

bool DiscountPriceText(const QString& price, const QString& discount, QString* result)
{
    Decimal p, d;
    if (!ReadNumber(price, &p) || !ReadNumber(discount, &d)) return false;
    // Price times discount over ten: 50 and 9.5 give 47.5. An empty result is refused like an
    // unreadable number, before anything is written to the caller's text.
    const std::optional<Decimal> v = p.timesOver(d, 10);
    if (!v) return false;
    *result = v->toShortest();
    return true;
}

QList<QStringList> SgProductRows(const QString& text)
{
    const QString pattern = text.trimmed();
    QString sql = QStringLiteral("select * from tb_Product");
    SqlParams params;
    if (!pattern.isEmpty()) {
        sql += QStringLiteral("\r\nwhere Code like ? or Name like ?");
        // The pattern is bound twice, once for each placeholder: "ab" becomes "%ab%" for the code
        // and again for the name.
        params << u'%' + pattern + u'%' << u'%' + pattern + u'%';
    }
    sql += QStringLiteral("\r\norder by id desc");
    QList<QStringList> rows;
    Query q;
    // A failed query gives the same empty list as a search without a match.
    if (!GetQuery(q, sql, params)) return rows;
    // A stored price that does not read as a number is shown blank, not as zero.
    const auto fixed = [&q](int row, const char* field) {
        Decimal value;
        return ReadNumber(q.asString(row, QString::fromLatin1(field)), &value) ? FixedText(value) : QString();
    };
    rows.reserve(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r)
        rows.append({QString::number(r + 1), q.asString(r, QStringLiteral("Code")), q.asString(r, QStringLiteral("Name")),
                     q.asString(r, QStringLiteral("ProUnit")), fixed(r, "Price"),
                     q.asString(r, QStringLiteral("Discount")), fixed(r, "DiscountPrice"),
                     q.asString(r, QStringLiteral("Remark"))});
    return rows;
}
