#pragma once
// Master data: the students, the fee items and the lookup lists (tb_School,
// tb_Status …: ID and Name), read and written for the windows. Every write is
// one statement; true when it changed at least one row, false when it changed
// none or failed (a failure is reported).

#include "core/base/AppContext.h"
#include "core/db/SqlStatement.h"

#include <QList>
#include <QStringList>
#include <optional>

// Names of a lookup list (table from code, e.g. "tb_Remark"), in row order.
QStringList GetNameList(const QString& table);
QStringList GetDiscountList();
// The writes of a lookup list. The table comes from code; a name that is not a
// plain identifier is refused (reported) and changes nothing.
bool AddListName(const QString& table, const QString& name);
bool RenameListItem(const QString& table, const QString& id, const QString& name);
bool DeleteListItem(const QString& table, const QString& id);
bool DeleteAllListItems(const QString& table);
// A student with the same school, class and name exists.
bool ExistsStudent(const TStudent& s = AppState::Student);
bool InsertStudent(const TStudent& s = AppState::Student);
// The student with the key s.id gets the other fields of s.
bool UpdateStudent(const TStudent& s);
bool DeleteStudent(const QString& id);
bool DeleteAllStudents();
// The stored student of that key; nothing when there is none or the read failed.
std::optional<TStudent> FindStudent(const QString& id);
// A fee item with the same name exists.
bool ExistsProduct(const TProduct& p = AppState::Product);
bool InsertProduct(const TProduct& p = AppState::Product);
bool UpdateProduct(const TProduct& p);
bool DeleteProduct(const QString& id);
bool DeleteAllProducts();
std::optional<TProduct> FindProduct(const QString& id);
// The student and the fee item registered by one statement each unless one
// with the same keys exists (as ExistsStudent / ExistsProduct tell), for work
// sent to the shared store in one go; the server's dialect of casts.
SqlStatement InsertStudentIfNew(const TStudent& s);
SqlStatement InsertProductIfNew(const TProduct& p);
// The distinct units of all fee items.
QStringList GetProUnitList();

// Discounted price of a fee item being edited: price × discount ÷ 10 in its
// shortest text (100 and 8.8 give "88"). False, result untouched, when either
// text is blank or not a number.
bool DiscountPriceText(const QString& price, const QString& discount, QString* result);

// The entry window's fee-item picker: items whose code or name contains the
// trimmed text anywhere (every item for a blank text), newest first. Each row:
// running number, Code, Name, ProUnit, Price with two decimals, Discount as
// stored, DiscountPrice with two decimals, Remark.
QList<QStringList> SgProductRows(const QString& text);
