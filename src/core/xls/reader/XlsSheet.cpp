// The first sheet of an Excel 97-2003 workbook: FreeXL reads the cells, the scan
// (BiffScan.h) adds what FreeXL leaves empty or cannot read whole.

#include "core/xls/reader/BiffScan.h"
#include "core/xls/reader/ReadFirstSheet.h"
#include "core/xls/reader/SheetAnswer.h"

#include <cstring>
#include <freexl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace xlsstream {

namespace {

// False when the answer refused the cell (a limit was passed).
bool AddCell(SheetAnswer& answer, unsigned int row, unsigned short column, const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return answer.addInt(row, column, v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return answer.addDouble(row, column, v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // FreeXL gives dates and times as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and
        // "HH:MM:SS", which are the program's own formats.
        return !v.value.text_value || answer.addText(row, column, v.value.text_value);
    default:
        return true;
    }
}

void ReadWithFreeXL(const char* path, const BiffScan& scan, Writer& w)
{
    const void* handle = nullptr;
    const int opened = freexl_open(path, &handle);
    const auto refuse = [&](int code) {
        w.tag(kRefused);
        w.i32(code);
    };
    if (opened != FREEXL_OK) {
        refuse(opened);
        // FreeXL wants its handle closed even when opening failed.
        freexl_close(handle);
        return;
    }

    unsigned int value = 0;
    unsigned int rows = 0;
    unsigned short columns = 0;
    int rc = FREEXL_OK;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
        value == FREEXL_BIFF_OBFUSCATED) {
        w.tag(kPassword);
    } else if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &value) != FREEXL_OK || value == 0) {
        w.tag(kNoSheet);
    } else if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK ||
               (rc = freexl_worksheet_dimensions(handle, &rows, &columns)) != FREEXL_OK) {
        refuse(rc);
    } else {
        // The used range may be far larger than what it holds (a sheet saved with
        // 65,536 x 256 cells of which two rows are filled): only cells with
        // something in them are kept.
        SheetAnswer answer;
        for (unsigned int r = 0; r < rows && rc == FREEXL_OK && !answer.refused(); ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                rc = freexl_get_cell_value(handle, r, c, &cell);
                if (rc != FREEXL_OK || !AddCell(answer, r, c, cell)) break;
            }
        }
        // What FreeXL leaves empty or cannot read whole comes from the scan and
        // replaces what FreeXL gave for the same cell.
        for (const BiffCell& cell : scan.cells) {
            if (answer.refused()) break;
            if (cell.isNumber)
                answer.addDouble(cell.row, cell.column, cell.number);
            else
                answer.addText(cell.row, cell.column, cell.text);
        }
        if (rc != FREEXL_OK)
            refuse(rc);
        else
            answer.write(w);
    }
    freexl_close(handle);
}

// The rewritten workbook for FreeXL, in memory; -1 when it cannot be made.
int MemoryFile(const QByteArray& bytes)
{
    const int fd = memfd_create("tallyfern-xls", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += n;
    }
    return fd;
}

} // namespace

void WriteXlsSheet(const char* path, Writer& w)
{
    const BiffScan scan = ScanXls(path);
    switch (scan.result) {
    case BiffScan::Encrypted:
        w.tag(kPassword);
        return;
    case BiffScan::Damaged:
        w.tag(kReaderRefused);
        w.tag(kDamagedText);
        return;
    default:
        break;
    }
    if (scan.rewritten.isEmpty()) return ReadWithFreeXL(path, scan, w);
    const int memory = MemoryFile(scan.rewritten);
    if (memory < 0) {
        w.tag(kReaderRefused);
        w.tag(kDamagedText);
        return;
    }
    ReadWithFreeXL(("/proc/self/fd/" + std::to_string(memory)).c_str(), scan, w);
    ::close(memory);
}

} // namespace xlsstream
