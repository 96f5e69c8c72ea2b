/*
 * Fills combo boxes from SQL queries and sets or reads their selection. Both BindComboBox versions
 * go through fetchColumn, which runs the query and finds the field before the box is touched, so a
 * failure leaves the old items in place. BindLookupComboBox does similar work for several columns
 * and hands the finished rows to the box in one call.
 */
#include "data/ComboHelper.h"

#include "data/CheckComboBox.h"
#include "data/LookupComboBox.h"

#include <QCoreApplication>

namespace {
// Runs the query and finds the field; reports an unknown field under "BindComboBox".
bool fetchColumn(Query& q, const QString& sql, const QString& field, const SqlParams& params, int* column)
{
    if (!GetQuery(q, sql, params)) return false;
    *column = q.fieldIndex(field);
    if (*column < 0) {
        ReportError(QStringLiteral("BindComboBox"), QStringLiteral("Field '%1' not found").arg(field));
        return false;
    }
    return true;
}
} // namespace

int BindComboBox(QComboBox* cbb, const QString& sql, const QString& field, const SqlParams& params)
{
    Query q;
    int column = -1;
    // The result is 0 both for a failure and for a query without rows.
    if (!fetchColumn(q, sql, field, params, &column)) return 0;
    cbb->clear();
    for (int r = 0; r < q.recordCount(); ++r) {
        cbb->addItem(q.asString(r, column));
        // Pending events run after each item, so slots can see the box partly filled.
        QCoreApplication::processEvents();
    }
    cbb->setCurrentIndex(cbb->count() > 0 ? 0 : -1);
    return q.recordCount();
}

int BindComboBox(TCheckComboBox* cbb, const QString& sql, const QString& field, const SqlParams& params)
{
    Query q;
    int column = -1;
    if (!fetchColumn(q, sql, field, params, &column)) return 0;
    cbb->clearItems();
    for (int r = 0; r < q.recordCount(); ++r) {
        cbb->addCheckItem(q.asString(r, column));
        QCoreApplication::processEvents();
    }
    cbb->setCurrentIndex(cbb->count() > 0 ? 0 : -1);
    return q.recordCount();
}

void SetComboBox(QComboBox* cbb, const QString& text)
{
    if (cbb->count() == 0) return;
    const int i = cbb->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Text that matches no item, letter case included, selects the first one: with items "A" and
    // "B", "b" gives index 0.
    cbb->setCurrentIndex(i >= 0 ? i : 0);
}

void SetComboBox(TCheckComboBox* cbb, const QString& text)
{
    for (int i = 0; i < cbb->count(); ++i) cbb->setChecked(i, text.contains(cbb->itemText(i)));
}

void BindLookupComboBox(TLookupComboBox* cbb, const QString& sql, const QString& listFields, const QString& keyField,
                        const QList<int>& widths, const QStringList& captions, const SqlParams& params)
{
    const QStringList fields = listFields.split(u';', Qt::SkipEmptyParts);
    Query q;
    if (!GetQuery(q, sql, params)) {
        cbb->setRows(fields, {}, 0);
        return;
    }
    QList<int> columns;
    for (const QString& f : fields) {
        const int c = q.fieldIndex(f.trimmed());
        if (c < 0) return; // unknown field: the drop-down stays as it was
        columns << c;
    }
    const QString key = keyField.trimmed().isEmpty() ? fields.value(0) : keyField.trimmed();
    // A position within listFields, not in the query's result: for "code;name" with key "name" it
    // is 1.
    const int keyColumn = fields.indexOf(key);
    if (keyColumn < 0 && !fields.isEmpty()) return;
    QList<QStringList> rows;
    rows.reserve(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList row;
        for (int c : columns) row << q.asString(r, c);
        rows << row;
    }
    // Must come before the widths and captions: setRows rebuilds the model's columns and headings,
    // and both setters stop at the model's column count.
    cbb->setRows(fields, rows, std::max(keyColumn, 0));
    cbb->setColumnWidths(widths);
    cbb->setColumnCaptions(captions);
}

QString GetLookupValue(const TLookupComboBox* cbb, int column)
{
    const int row = cbb->focusedRow();
    // Free text that names no row gives an empty result.
    if (row < 0 || row >= cbb->rowCount()) return {};
    return cbb->cell(row, column);
}
