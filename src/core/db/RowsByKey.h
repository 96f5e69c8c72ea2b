#pragma once
// A result's rows by the text of one of its fields: the rows of one key
// together in `order` (in their own order), the run of each key found by its
// bytes. Text keys are views into the result's cells, which never move (the
// result moved or not); the text of other keys is kept in keyTexts. A million
// receipts' keys cost no copy. Made on any thread; valid while the result is.

#include "core/db/Query.h"

#include <QByteArray>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

struct RowsByKey
{
    struct Run
    {
        int start, count; // in order
    };
    std::unordered_map<std::string_view, Run> runs;
    std::vector<int> order;
    std::deque<QByteArray> keyTexts;

    static RowsByKey Of(const Query& rows, const QString& keyField);
    // Items 0 to n-1 by the key keyOf(i, keyTexts) gives: a view that stays
    // valid (into a result's cells, or into a text it keeps in keyTexts).
    template <class KeyOf> static RowsByKey Group(int n, KeyOf keyOf);
    // The run of rows whose key reads as cell `column` of `row` in `other` shows, or nullptr.
    const Run* find(const Query& other, int row, int column) const;
};

template <class KeyOf> RowsByKey RowsByKey::Group(int n, KeyOf keyOf)
{
    RowsByKey index;
    // Each item's run; items of one key mostly come one after the other.
    std::vector<int> runOf(static_cast<size_t>(n));
    int runs = 0;
    std::string_view previous;
    int previousRun = -1;
    for (int i = 0; i < n; ++i) {
        const std::string_view key = keyOf(i, index.keyTexts);
        if (previousRun < 0 || key != previous) {
            const auto [at, added] = index.runs.try_emplace(key, Run{runs, 0});
            if (added) ++runs;
            previousRun = at->second.start; // the run's number until the places are known
            previous = key;
        }
        runOf[static_cast<size_t>(i)] = previousRun;
    }
    std::vector<int> start(static_cast<size_t>(runs) + 1, 0);
    for (const int run : runOf) ++start[static_cast<size_t>(run) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    index.order.resize(static_cast<size_t>(n));
    std::vector<int> next(start.begin(), start.end() - 1);
    for (int i = 0; i < n; ++i) index.order[static_cast<size_t>(next[static_cast<size_t>(runOf[size_t(i)])]++)] = i;
    for (auto& [key, run] : index.runs) {
        const size_t k = static_cast<size_t>(run.start);
        run = {start[k], start[k + 1] - start[k]};
    }
    return index;
}
