/*
 * Turns the first sheet of a workbook into a byte stream through FreeXL. WriteFirstSheet opens the
 * file, rules out a password and a workbook without sheets, then sends the dimensions and has
 * WriteCell encode one cell after another through Writer. Each way out closes the FreeXL handle
 * once and returns Writer::finish(), so the result tells whether the writing worked, not whether
 * the workbook could be read.
 */
#include "core/xls/SheetStream.h"

#include <cstdint>
#include <cstring>
#include <freexl.h>

namespace xlsstream {

namespace {

class Writer
{
public:
    explicit Writer(std::FILE* out) : m_out(out) {}

    void tag(Tag t) { byte(t); }
    void u32(std::uint32_t v)
    {
        // Shifting sends the lowest byte first whatever the machine's own byte order.
        for (int i = 0; i < 4; ++i)
            byte(static_cast<unsigned char>(v >> (8 * i)));
    }
    void i32(int v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            byte(static_cast<unsigned char>(v >> (8 * i)));
    }
    void bytes(const char* data, std::size_t size) { std::fwrite(data, 1, size, m_out); }

    // Single writes are not checked: the FILE keeps its error flag, so a failure anywhere in the
    // stream shows up here, once the buffer is flushed.
    int finish() { return std::fflush(m_out) == 0 && !std::ferror(m_out) ? 0 : 1; }

private:
    void byte(unsigned char b) { std::fputc(b, m_out); }

    std::FILE* m_out;
};

void WriteCell(Writer& w, const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        w.tag(kInt);
        w.i32(v.value.int_value);
        return;
    case FREEXL_CELL_DOUBLE: {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof v.value.double_value);
        // Copies the bit pattern, so the value arrives exactly, without a detour through text.
        std::memcpy(&bits, &v.value.double_value, sizeof bits);
        w.tag(kDouble);
        w.u64(bits);
        return;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        if (v.value.text_value) {
            const std::size_t size = std::strlen(v.value.text_value);
            w.tag(kText);
            w.u32(static_cast<std::uint32_t>(size));
            w.bytes(v.value.text_value, size);
            return;
        }
        // A text cell without a pointer falls through to the empty tag, as do types not listed
        // above, so that each cell still yields one entry and the row by row count holds.
        break;
    default:
        break;
    }
    w.tag(kEmpty);
}

} // namespace

int WriteFirstSheet(const char* path, std::FILE* out)
{
    Writer w(out);
    w.bytes(kMagic, kMagicSize);
    const void* handle = nullptr;
    const int opened = freexl_open(path, &handle);
    const auto refuse = [&](int code) {
        w.tag(kRefused);
        w.i32(code);
        // FreeXL wants its handle closed even when opening failed.
        freexl_close(handle);
        return w.finish();
    };
    if (opened != FREEXL_OK) return refuse(opened);

    unsigned int value = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
        value == FREEXL_BIFF_OBFUSCATED) {
        w.tag(kPassword);
        freexl_close(handle);
        return w.finish();
    }
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &value) != FREEXL_OK || value == 0) {
        w.tag(kNoSheet);
        freexl_close(handle);
        return w.finish();
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    // The sheet has to be selected first, since the dimensions and cell values are those of the
    // active sheet.
    int rc = freexl_select_active_worksheet(handle, 0);
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) return refuse(rc);

    w.tag(kSheet);
    w.u32(rows);
    w.u32(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            rc = freexl_get_cell_value(handle, r, c, &cell);
            // The sheet's size has already been sent, so the refusal stands where a cell tag
            // would; the decoder must expect 'F' there and get neither the remaining cells nor
            // 'Z'.
            if (rc != FREEXL_OK) return refuse(rc);
            WriteCell(w, cell);
        }
    }
    w.tag(kEnd);
    freexl_close(handle);
    return w.finish();
}

} // namespace xlsstream
