/*
 * Builds the SQL for the master-data lists, duplicate checks and inserts, and passes it to the
 * shared database helpers. Record values travel as parameters bound to question marks; the one
 * piece of SQL put together from an argument is the table name in GetNameList.
 */
#include "masterdata/BaseHelper.h"

#include "data/ADOHelper.h"

#include <QRegularExpression>

QStringList GetNameList(const QString& table)
{
    // A table name cannot be bound as a parameter, so its form is checked before it goes between
    // the brackets: tb_Remark passes, "tb Remark" or "a]b" is reported and gives an empty list.
    static const QRegularExpression ident(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*$)"));
    if (!ident.match(table).hasMatch()) {
        ReportError(QStringLiteral("GetNameList"), QStringLiteral("invalid table name: %1").arg(table));
        return {};
    }
    return GetValueList(QStringLiteral("select Name from [%1]").arg(table));
}

QStringList GetDiscountList() { return GetValueList(QStringLiteral("select Name from tb_Discount")); }

bool ExistsStudent(const TStudent& s)
{
    return Exists(QStringLiteral("select * from tb_Student where School = ? and Grade = ? and StudentName = ?"),
                  {s.School, s.Grade, s.StudentName});
}

bool InsertStudent(const TStudent& s)
{
    // Values are matched by position, so the ten columns, marks and values must change together.
    // No duplicate check happens here; a caller that wants one calls ExistsStudent first.
    return InsertSQL(QStringLiteral("insert into tb_Student (School, Grade, StudentName, StudentPhone, IDCard, "
                                    "Address, Major, Teacher, Classtime, Classroom)\r\n"
                                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {s.School, s.Grade, s.StudentName, s.StudentPhone, s.IDCard, s.Address, s.Major, s.Teacher,
                      s.Classtime, s.Classroom});
}

// Only the name is compared, so an item with the same code but another name does not count as
// existing.
bool ExistsProduct(const TProduct& p) { return Exists(QStringLiteral("tb_Product"), QStringLiteral("Name"), p.Name); }

bool InsertProduct(const TProduct& p)
{
    return InsertSQL(QStringLiteral("insert into tb_Product (Code, Name, ProUnit, Price, Discount, DiscountPrice, "
                                    "Remark)\r\nvalues (?, ?, ?, ?, ?, ?, ?)"),
                     {p.Code, p.Name, p.ProUnit, p.Price, p.Discount, p.DiscountPrice, p.Remark});
}

QStringList GetProUnitList() { return GetValueList(QStringLiteral("select distinct ProUnit from tb_Product")); }
