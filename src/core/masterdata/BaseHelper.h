#pragma once
// Master-data reads and registrations shared by the windows.

#include "core/db/AppContext.h"
#include "core/db/SqlStatement.h"

#include <QList>
#include <QStringList>

// Names of a lookup list (table from code, e.g. "tb_Remark"), in row order.
QStringList GetNameList(const QString& table);
QStringList GetDiscountList();
// A student with the same school, class and name exists.
bool ExistsStudent(const TStudent& s = AppState::Student);
bool InsertStudent(const TStudent& s = AppState::Student);
// A fee item with the same name exists.
bool ExistsProduct(const TProduct& p = AppState::Product);
bool InsertProduct(const TProduct& p = AppState::Product);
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
