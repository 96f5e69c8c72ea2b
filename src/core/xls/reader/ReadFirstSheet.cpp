#include "core/xls/reader/ReadFirstSheet.h"

#include "core/xls/reader/SheetAnswer.h"

#include <cstring>

namespace xlsstream {

namespace {

// A ZIP file starts with a local file header (or, when empty, with the end of its
// central directory); everything else is left to FreeXL, which knows the compound
// file of BIFF8 and the bare streams of older versions.
bool IsZip(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char head[4] = {};
    const bool zip = std::fread(head, 1, 4, f) == 4 &&
                     (std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0);
    std::fclose(f);
    return zip;
}

} // namespace

int WriteFirstSheet(const char* path, std::FILE* out)
{
    Writer w(out);
    w.bytes(kMagic, kMagicSize);
    if (IsZip(path))
        WriteXlsxSheet(path, w);
    else
        WriteXlsSheet(path, w);
    return w.finish();
}

} // namespace xlsstream
