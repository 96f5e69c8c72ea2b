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
    // The run of rows whose key reads as cell `column` of `row` in `other` shows, or nullptr.
    const Run* find(const Query& other, int row, int column) const;
};
