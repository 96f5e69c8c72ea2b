#pragma once
// Filling drop-down lists from queries.

#include "core/db/ADOHelper.h"

class QComboBox;
class TCheckComboBox;
class TLookupComboBox;

// The field of every row, in row order, first entry selected; the row count.
// A failed query leaves the list as it was and gives 0.
int BindComboBox(QComboBox* cbb, const QString& sql, const QString& field, const SqlParams& params = {});
// One unticked entry per row; the first entry current.
int BindComboBox(TCheckComboBox* cbb, const QString& sql, const QString& field, const SqlParams& params = {});
// Selects the first entry equal to text, else the first entry.
void SetComboBox(QComboBox* cbb, const QString& text);
// Ticks exactly the entries whose text occurs inside text.
void SetComboBox(TCheckComboBox* cbb, const QString& text);
// listFields "a;b;c"; keyField defaults to the first of them.
void BindLookupComboBox(TLookupComboBox* cbb, const QString& sql, const QString& listFields,
                        const QString& keyField, const QList<int>& widths, const QStringList& captions,
                        const SqlParams& params = {});
// The text of list column `column` in the focused row; empty when none.
QString GetLookupValue(const TLookupComboBox* cbb, int column);
// The same by the column's field name.
QString GetLookupValue(const TLookupComboBox* cbb, const QString& field);
