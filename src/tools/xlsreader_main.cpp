// tallyfern-xlsreader FILE: writes the first sheet of an Excel workbook (.xls or
// .xlsx) to stdout as core/xls/SheetStream.h describes. The program starts one per
// workbook, so that a damaged or hostile file can take down only this process.

#include "core/xls/reader/ReadFirstSheet.h"

#include <cstdio>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define TF_READER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TF_READER_ASAN 1
#endif
#endif

#ifdef TF_READER_ASAN
// AddressSanitizer reserves terabytes of shadow memory, which an address-space
// limit would refuse; its own limits bound the heap instead. Leak checking at exit
// would double the time of every read.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=1024:max_allocation_size_mb=1024:allocator_may_return_null=1:detect_leaks=0";
}
#endif

namespace {

constexpr rlim_t kMemoryLimit = rlim_t(1) << 30;
// The program gives up on a reader after 20 s; this ends one whose program is gone.
constexpr rlim_t kCpuSeconds = 60;

void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tallyfern-xlsreader FILE\n", stderr);
        return 2;
    }
    Limit(RLIMIT_CORE, 0); // a crash on a damaged file is expected, not worth a core file
    Limit(RLIMIT_CPU, kCpuSeconds);
#ifndef TF_READER_ASAN
    Limit(RLIMIT_AS, kMemoryLimit);
#endif
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return xlsstream::WriteFirstSheet(argv[1], stdout);
}
