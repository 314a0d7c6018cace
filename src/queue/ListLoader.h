#pragma once
#include "queue/QueueRun.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lt {

class PgConnection;
class PgSession;

// Puts a process's list in its run, batch by batch, or checks it against
// the one there. Any process of the run may load: each batch is put in
// once (settings.listBatch lines, the run's), in list order, under the lock of the run's row, by whichever
// process comes first; the others find it there and compare it with their
// own by its digest (the list is read locally, the server sends 8 bytes a
// batch), so loading the same list twice adds nothing, and a different
// list under the same name is refused (RunRefused). A process that dies
// mid-list leaves whole batches: the next one to load goes on from there.
// In a crawl each list line is numbered as SqliteFrontier numbers it.
class ListLoader {
public:
    // The next line's text, or nothing at the end of the list.
    using LineSource = std::function<std::optional<std::string>()>;

    ListLoader(PgSession& session, const RunMember& member, LineSource next);

    // Reads and puts in (or checks) the next batch. false once the run's
    // list is whole: this list ended, or the run's was cut at maxPages.
    bool step();
    void loadAll()
    {
        while (step()) {
        }
    }
    LineNumber linesRead() const { return read_; }

private:
    bool putBatch(PgConnection& c, LineNumber first, const std::vector<std::string>& lines);
    void insert(PgConnection& c, LineNumber first, const std::vector<std::string>& lines);
    void endList(PgConnection& c);
    [[noreturn]] void differs(const std::string& how) const;

    PgSession& session_;
    RunMember member_;
    LineSource next_;
    LineNumber read_ = 0;
    bool done_ = false;
};

// FNV-1a over each line's length and bytes: lists that differ in a line,
// or in where a line ends, differ.
std::int64_t listDigest(const std::vector<std::string>& lines, std::size_t count);

} // namespace lt
