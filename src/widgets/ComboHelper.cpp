/*
 * Loads query results into three kinds of drop-down and reads or sets what they stand on. Both
 * BindComboBox overloads hand bindRows the two steps that differ, clearing and adding, while the
 * lookup box gets all its rows in one setRows call. The query runs first, so the entries are
 * replaced only once its outcome is known.
 */
#include "widgets/ComboHelper.h"

#include "widgets/CheckComboBox.h"
#include "widgets/LookupComboBox.h"

#include <QCoreApplication>

namespace {
// Runs the query, then clears the list and adds the field of every row,
// letting the interface breathe between rows. A failed query or an unknown
// field (reported under "BindComboBox") leaves the list as it was.
template <class Clear, class Add>
int bindRows(const QString& sql, const QString& field, const SqlParams& params, Clear clear, Add add)
{
    Query q;
    if (!GetQuery(q, sql, params)) return 0;
    const int column = q.fieldIndex(field);
    if (column < 0) {
        ReportError(QStringLiteral("BindComboBox"), QStringLiteral("Field '%1' not found").arg(field));
        return 0;
    }
    clear();
    for (int r = 0; r < q.recordCount(); ++r) {
        add(q.asString(r, column));
        // Pending events run here, so their handlers can meet a list that is only partly filled.
        QCoreApplication::processEvents();
    }
    return q.recordCount();
}
} // namespace

int BindComboBox(QComboBox* cbb, const QString& sql, const QString& field, const SqlParams& params)
{
    const int rows = bindRows(
        sql, field, params, [cbb] { cbb->clear(); }, [cbb](const QString& t) { cbb->addItem(t); });
    if (cbb->count() > 0) cbb->setCurrentIndex(0);
    return rows;
}

int BindComboBox(TCheckComboBox* cbb, const QString& sql, const QString& field, const SqlParams& params)
{
    const int rows = bindRows(
        sql, field, params, [cbb] { cbb->clearItems(); }, [cbb](const QString& t) { cbb->addCheckItem(t); });
    // Making an entry current writes its text into the box; TCheckComboBox then puts the ticked
    // texts back.
    if (cbb->count() > 0) cbb->setCurrentIndex(0);
    return rows;
}

void SetComboBox(QComboBox* cbb, const QString& text)
{
    if (cbb->count() == 0) return;
    const int i = cbb->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cbb->setCurrentIndex(i >= 0 ? i : 0);
}

void SetComboBox(TCheckComboBox* cbb, const QString& text)
{
    // Entries not found in text lose their tick, and each tick that changes emits checkedChanged
    // by itself.
    for (int i = 0; i < cbb->count(); ++i) cbb->setChecked(i, text.contains(cbb->itemText(i)));
}

void BindLookupComboBox(TLookupComboBox* cbb, const QString& sql, const QString& listFields, const QString& keyField,
                        const QList<int>& widths, const QStringList& captions, const SqlParams& params)
{
    const QStringList fields = listFields.split(u';', Qt::SkipEmptyParts);
    Query q;
    if (!GetQuery(q, sql, params)) {
        // A failed query empties the drop-down, unlike BindComboBox, which keeps the old entries.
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
    // A position in listFields, not in the query: for "id;name;phone" and key "name" it is 1.
    const int keyColumn = fields.indexOf(key);
    if (keyColumn < 0 && !fields.isEmpty()) return;
    QList<QStringList> rows;
    rows.reserve(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList row;
        for (int c : columns) row << q.asString(r, c);
        rows << row;
    }
    // setRows comes first: it rebuilds the model with the field names as headers, so captions set
    // earlier would be lost, and widths reach only as far as the columns it creates. max() matters
    // only for an empty listFields, where keyColumn is -1.
    cbb->setRows(fields, rows, std::max(keyColumn, 0));
    cbb->setColumnWidths(widths);
    cbb->setColumnCaptions(captions);
}

QString GetLookupValue(const TLookupComboBox* cbb, int column)
{
    const int row = cbb->focusedRow();
    if (row < 0 || row >= cbb->rowCount()) return {};
    return cbb->cell(row, column);
}

QString GetLookupValue(const TLookupComboBox* cbb, const QString& field)
{
    // The name must match a listed field exactly, letter case included; otherwise the result is
    // empty.
    const int column = int(cbb->listFields().indexOf(field));
    return column < 0 ? QString() : GetLookupValue(cbb, column);
}
