#include "core/db/RowsByKey.h"

namespace {
std::string_view viewOf(QByteArrayView bytes) { return {bytes.data(), static_cast<size_t>(bytes.size())}; }
} // namespace

RowsByKey RowsByKey::Of(const Query& detail, const QString& detailField)
{
    RowsByKey index;
    const int keyColumn = detail.fieldIndex(detailField);
    const int n = detail.recordCount();
    // Each row's run; rows of one key mostly come one after the other.
    std::vector<int> runOf(static_cast<size_t>(n));
    std::vector<std::string_view> keys;
    std::string_view previous;
    int previousRun = -1;
    for (int r = 0; r < n; ++r) {
        std::string_view key;
        if (detail.type(r, keyColumn) == Query::Text) {
            key = viewOf(detail.textView(r, keyColumn));
        } else {
            index.keyTexts.push_back(detail.asString(r, keyColumn).toUtf8());
            key = viewOf(index.keyTexts.back());
        }
        if (previousRun < 0 || key != previous) {
            const auto [at, added] = index.runs.try_emplace(key, Run{0, 0});
            if (added) {
                at->second.start = static_cast<int>(keys.size());
                keys.push_back(key);
            }
            previousRun = at->second.start; // the run's number until the places are known
            previous = key;
        }
        runOf[static_cast<size_t>(r)] = previousRun;
    }
    std::vector<int> start(keys.size() + 1, 0);
    for (const int run : runOf) ++start[static_cast<size_t>(run) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    index.order.resize(static_cast<size_t>(n));
    std::vector<int> next(start.begin(), start.end() - 1);
    for (int r = 0; r < n; ++r) index.order[static_cast<size_t>(next[static_cast<size_t>(runOf[size_t(r)])]++)] = r;
    for (auto& [key, run] : index.runs) {
        const size_t k = static_cast<size_t>(run.start);
        run = {start[k], start[k + 1] - start[k]};
    }
    return index;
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
