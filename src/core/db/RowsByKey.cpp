#include "core/db/RowsByKey.h"

namespace {
std::string_view viewOf(QByteArrayView bytes) { return {bytes.data(), static_cast<size_t>(bytes.size())}; }
} // namespace

RowsByKey RowsByKey::Of(const Query& rows, const QString& keyField)
{
    const int keyColumn = rows.fieldIndex(keyField);
    return Group(rows.recordCount(), [&](int r, std::deque<QByteArray>& keyTexts) {
        if (rows.type(r, keyColumn) == Query::Text) return viewOf(rows.textView(r, keyColumn));
        keyTexts.push_back(rows.asString(r, keyColumn).toUtf8());
        return viewOf(keyTexts.back());
    });
}

const RowsByKey::Run* RowsByKey::find(const Query& other, int row, int column) const
{
    std::unordered_map<std::string_view, Run>::const_iterator at;
    if (other.type(row, column) == Query::Text) {
        at = runs.find(viewOf(other.textView(row, column)));
    } else {
        const QByteArray text = other.asString(row, column).toUtf8();
        at = runs.find(viewOf(text));
    }
    return at == runs.end() || at->second.count == 0 ? nullptr : &at->second;
}
