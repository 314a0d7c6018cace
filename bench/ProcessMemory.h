// The memory of the bench's own process, as the kernel counts it: a field
// of /proc/self/status (VmRSS:, VmHWM:) and the proportional set size, in
// which each page shared with other processes counts once, split among them.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lt::bench {

// The value of a "Name:   1234 kB" line of a /proc file, in KiB; -1 when absent.
inline long procKiB(const char* file, const char* field)
{
    FILE* f = std::fopen(file, "r");
    if (!f)
        return -1;
    char line[256];
    long v = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) {
            v = std::atol(line + n);
            break;
        }
    std::fclose(f);
    return v;
}

inline long statusKiB(const char* field)
{
    return procKiB("/proc/self/status", field);
}

inline long pssKiB()
{
    return procKiB("/proc/self/smaps_rollup", "Pss:");
}

} // namespace lt::bench
