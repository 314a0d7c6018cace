#pragma once
#include "queue/QueueRun.h"

#include <map>
#include <string>
#include <vector>

namespace lt {

class PgConnection;

// What a run's processes share besides its lines: named streams of notes
// (what a kind of page proved, what an address taught), each process
// adding its own and reading the others', from the first note on when it
// joins, then as they come. A process's notes come in the order it added
// them; the notes of the processes are interleaved as they were read.
// Each call runs in the caller's transaction.
class RunNotes {
public:
    struct Note {
        std::string name;
        std::string body;
    };

    explicit RunNotes(const RunMember& member) : member_(member) {}

    void add(PgConnection& c, const std::vector<Note>& notes) const;
    // The notes of name the other processes added since the last read.
    // The caller keeps them once its transaction committed (seen()).
    std::vector<std::string> read(PgConnection& c, const std::string& name);
    // The notes last read were kept: the next read goes on after them.
    void seen();

private:
    RunMember member_;
    // By name, by process: the last note read, and the one last kept.
    std::map<std::string, std::map<std::int64_t, std::int64_t>> read_, kept_;
};

} // namespace lt
