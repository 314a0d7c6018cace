#pragma once
// The processes of the machine as /proc shows them: parents, renderers of a
// command, processes by their environment.
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lt::test {

inline std::string procFile(const std::string& pid, const char* name)
{
    return readFile("/proc/" + pid + "/" + name);
}

// Every process of the machine with its parent.
inline std::map<pid_t, pid_t> processParents()
{
    std::map<pid_t, pid_t> parents;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return parents;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // The command name may hold blanks and parentheses: the state and
        // the parent follow the last ')'.
        const std::string stat = procFile(e->d_name, "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size())
            continue;
        parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
    }
    ::closedir(proc);
    return parents;
}

// The renderers under root: its descendants started as --type=renderer.
// Forked by a zygote, a renderer may keep the zygote's command line (the
// engine here does): a zygote's child counts as one too.
inline std::vector<pid_t> renderersOf(pid_t root)
{
    const auto parents = processParents();
    auto commandOf = [](pid_t pid) { return procFile(std::to_string(pid), "cmdline"); };
    std::vector<pid_t> renderers;
    for (const auto& [pid, parent] : parents) {
        bool below = false;
        // Up the tree, bounded in case the table changed while it was read.
        for (pid_t p = parent, steps = 0; p > 1 && steps < 64 && !below; ++steps) {
            below = p == root;
            auto it = parents.find(p);
            p = it == parents.end() ? 0 : it->second;
        }
        if (!below)
            continue;
        const std::string command = commandOf(pid);
        if (command.find("--type=renderer") != std::string::npos
            || (command.find("--type=zygote") != std::string::npos
                && commandOf(parent).find("--type=zygote") != std::string::npos))
            renderers.push_back(pid);
    }
    return renderers;
}

// The processes whose environment holds entry ("NAME=value"); zombies have
// none left.
inline std::vector<pid_t> processesWithEnvironment(const std::string& entry)
{
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : processParents()) {
        const std::string environ = procFile(std::to_string(pid), "environ");
        for (std::size_t from = 0; from < environ.size();) {
            std::size_t end = environ.find('\0', from);
            if (end == std::string::npos)
                end = environ.size();
            if (environ.compare(from, end - from, entry) == 0) {
                found.push_back(pid);
                break;
            }
            from = end + 1;
        }
    }
    return found;
}

inline std::string describeProcesses(const std::vector<pid_t>& pids)
{
    std::string text;
    for (pid_t pid : pids) {
        std::string command = procFile(std::to_string(pid), "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        text += "\n  " + std::to_string(pid) + " " + command.substr(0, 160);
    }
    return text;
}

} // namespace lt::test
