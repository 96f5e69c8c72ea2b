#include "core/xls/reader/SheetAnswer.h"

#include <algorithm>
#include <cstring>

namespace xlsstream {

bool SheetAnswer::addInt(std::uint32_t row, std::uint32_t column, std::int32_t value)
{
    return add({row, column, kInt, static_cast<std::uint32_t>(value), {}});
}

bool SheetAnswer::addDouble(std::uint32_t row, std::uint32_t column, double value)
{
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return add({row, column, kDouble, bits, {}});
}

bool SheetAnswer::addText(std::uint32_t row, std::uint32_t column, std::string_view utf8)
{
    if (utf8.empty()) return !refused();
    if (refused()) return false;
    m_textBytes += utf8.size();
    if (m_textBytes > kMaxTextBytes) {
        refuse(kTooMuchText);
        return false;
    }
    return add({row, column, kText, 0, std::string(utf8)});
}

bool SheetAnswer::add(Cell cell)
{
    if (refused()) return false;
    if (cell.row >= kMaxRows || cell.column >= kMaxColumns) {
        refuse(kDamagedXml); // no sheet of either format reaches there
        return false;
    }
    if (m_cells.size() >= kMaxCells) {
        refuse(kTooManyCells);
        return false;
    }
    m_cells.push_back(std::move(cell));
    return true;
}

void SheetAnswer::refuse(Refusal r)
{
    m_refusal = r;
    m_cells = {};
}

void SheetAnswer::write(Writer& w)
{
    if (refused()) {
        w.tag(kReaderRefused);
        w.tag(m_refusal);
        return;
    }
    // Readers give cells row by row almost always; a cell given twice keeps the later one.
    const auto before = [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), before))
        std::stable_sort(m_cells.begin(), m_cells.end(), before);
    std::vector<Cell> cells;
    cells.reserve(m_cells.size());
    for (Cell& c : m_cells) {
        if (!cells.empty() && cells.back().row == c.row && cells.back().column == c.column)
            cells.back() = std::move(c);
        else
            cells.push_back(std::move(c));
    }
    std::uint32_t rows = 0, columns = 0;
    for (const Cell& c : cells) {
        rows = std::max(rows, c.row + 1);
        columns = std::max(columns, c.column + 1);
    }
    w.tag(kSheet);
    w.u32(rows);
    w.u32(columns);
    w.u32(static_cast<std::uint32_t>(cells.size()));
    for (const Cell& c : cells) {
        w.u32(c.row);
        w.u32(c.column);
        w.tag(c.tag);
        switch (c.tag) {
        case kInt:
            w.u32(static_cast<std::uint32_t>(c.number));
            break;
        case kDouble:
            w.u64(c.number);
            break;
        default:
            w.u32(static_cast<std::uint32_t>(c.text.size()));
            w.bytes(c.text.data(), c.text.size());
            break;
        }
    }
    w.tag(kEnd);
}

} // namespace xlsstream
