#pragma once
// The closing summary of scripts/bench: one line per figure, so that two runs
// can be compared line by line:
//   SUMMARY <name> <value> <unit> [limit <value> ratio <value>]
// where the limit is the engine's own figure for the same work, measured on
// the same file in the same run (EngineLimit.h). Also the process's memory, so
// that each figure can be given with the peak it needed.

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstring>

inline void PrintSummary(const char* name, double value, const char* unit, double limit = -1)
{
    if (limit > 0)
        std::printf("SUMMARY %s %.2f %s limit %.2f ratio %.2f\n", name, value, unit, limit, value / limit);
    else
        std::printf("SUMMARY %s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in MB.
inline double MemoryMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Peak resident memory (VmHWM) since the last ResetPeakMemory, in MB.
inline double PeakMemoryMb() { return MemoryMb("VmHWM:"); }

// Starts the peak over from what is resident now (Linux 4.0 and later), so that
// the next figure's peak is its own and not that of the work before it.
inline void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
