#pragma once
// The reader's side of the stream (core/xls/SheetStream.h): the cells found in a
// sheet are kept until the whole sheet is read, then written as one answer, so
// that the sheet's size is known first and trailing empty rows and columns are
// never sent. Past the limits the answer is a refusal instead.

#include "core/xls/SheetStream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace xlsstream {

class Writer
{
public:
    explicit Writer(std::FILE* out) : m_out(out) {}

    void tag(unsigned char t) { std::fputc(t, m_out); }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            tag(static_cast<unsigned char>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            tag(static_cast<unsigned char>(v >> (8 * i)));
    }
    void bytes(const char* data, std::size_t size) { std::fwrite(data, 1, size, m_out); }
    // 0 when everything reached the output, 1 otherwise.
    int finish() { return std::fflush(m_out) == 0 && !std::ferror(m_out) ? 0 : 1; }

private:
    std::FILE* m_out;
};

class SheetAnswer
{
public:
    // False once a limit is passed (refusal() says which); nothing is kept then.
    // An empty text is no cell. A cell given twice keeps its last value.
    bool addInt(std::uint32_t row, std::uint32_t column, std::int32_t value);
    bool addDouble(std::uint32_t row, std::uint32_t column, double value);
    bool addText(std::uint32_t row, std::uint32_t column, std::string_view utf8);

    bool refused() const { return m_refusal != 0; }
    Refusal refusal() const { return static_cast<Refusal>(m_refusal); }

    // 'S' ... 'Z', or 'R' with the refusal.
    void write(Writer& w);

private:
    struct Cell
    {
        std::uint32_t row;
        std::uint32_t column;
        Tag tag;
        std::uint64_t number; // kInt: the i32's bits; kDouble: the IEEE bits
        std::string text;
    };
    bool add(Cell cell);
    void refuse(Refusal r);

    std::vector<Cell> m_cells;
    std::uint64_t m_textBytes = 0;
    unsigned char m_refusal = 0;
};

} // namespace xlsstream
