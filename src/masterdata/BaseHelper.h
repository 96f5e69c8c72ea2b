#pragma once
// Master-data reads and registrations shared by the windows.

#include "data/AppContext.h"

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
// The distinct units of all fee items.
QStringList GetProUnitList();
