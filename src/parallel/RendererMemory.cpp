/*
 * Reads a process's resident memory from the second field of /proc/<pid>/statm, which counts
 * pages.
 */
#include "parallel/RendererMemory.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace lt {

std::int64_t residentBytes(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    if (read != 2)
        return 0;
    // The count is in pages, so it is scaled by the system page size. For example, 1000 pages of
    // 4096 bytes give 4096000 bytes.
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

} // namespace lt
