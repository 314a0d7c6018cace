/*
 * Loads this process's list into its run one batch per transaction, or checks the list against
 * batches another process already put in. step reads up to listBatch lines from the source and
 * passes them to putBatch, or to endList once the source yields nothing. putBatch compares a
 * stored batch by its count and listDigest. When the batch is missing, it inserts as many lines as
 * maxPages leaves room for and advances lt_run's counters. read_ carries the next batch's first
 * line number from one step to the next, so steps must run in order on one loader.
 */
#include "queue/ListLoader.h"

#include "queue/PgSession.h"
#include "queue/SharedFrontier.h"
#include "search/RunSummary.h"

namespace lt {

// Hashes only the first count lines, or fewer when the vector is shorter. Each line's length goes
// in as 8 bytes, low byte first, before its bytes, so {"ab","c"} and {"a","bc"} hash differently.
std::int64_t listDigest(const std::vector<std::string>& lines, std::size_t count)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](unsigned char b) { h = (h ^ b) * 0x100000001b3ull; };
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
        for (std::size_t n = lines[i].size(), k = 0; k < 8; ++k, n >>= 8)
            mix(static_cast<unsigned char>(n));
        for (char c : lines[i])
            mix(static_cast<unsigned char>(c));
    }
    // The cast keeps every bit, so the bigint stored in lt_batch equals a later recomputation.
    return static_cast<std::int64_t>(h);
}

namespace {

// "line 7", "lines 7 to 9".
std::string linesBetween(LineNumber first, LineNumber last)
{
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + " to " + std::to_string(last);
}

} // namespace

ListLoader::ListLoader(PgSession& session, const RunMember& member, LineSource next)
    : session_(session)
    , member_(member)
    , next_(std::move(next))
{
}

void ListLoader::differs(const std::string& how) const
{
    throw RunRefused("this list is not the one the run " + member_.settings.name + " was begun with: " + how);
}

bool ListLoader::step()
{
    if (done_)
        return false;
    const LineNumber first = read_ + 1;
    std::vector<std::string> lines;
    while (lines.size() < static_cast<std::size_t>(member_.settings.listBatch)) {
        std::optional<std::string> l = next_();
        if (!l)
            break;
        lines.push_back(std::move(*l));
    }
    // read_ also counts lines that a cut left out, so endList can compare the whole local list
    // with list_loaded.
    read_ += static_cast<LineNumber>(lines.size());
    // session_.run may run this lambda again after a lost connection or a transient failure. The
    // lambda only reads first and lines, so each run sees the same batch.
    session_.run([&](PgConnection& c) {
        if (lines.empty())
            endList(c);
        else
            done_ = !putBatch(c, first, lines);
    });
    // An empty read ends the loader once endList has accepted the end.
    if (lines.empty())
        done_ = true;
    return !done_;
}

bool ListLoader::putBatch(PgConnection& c, LineNumber first, const std::vector<std::string>& lines)
{
    // A batch that is there is checked without the run's lock, which only
    // the process that puts one in takes: processes that join check side
    // by side.
    const auto readRun = [&](bool lock) {
        return c.exec(std::string("SELECT list_loaded, list_ended, list_cut, line_count FROM lt_run WHERE id = $1")
                          + (lock ? " FOR NO KEY UPDATE" : ""),
                      PgParams().add(member_.run));
    };
    const auto readBatch = [&] {
        return c.exec("SELECT count, digest FROM lt_batch WHERE run = $1 AND first = $2",
                      PgParams().add(member_.run).add(first));
    };
    // Unlocked reads come first. If the batch is missing, the run's row is locked and the batch
    // read again, since another process may have put it in between.
    PgResult run = readRun(false);
    PgResult batch = readBatch();
    if (batch.rows() == 0) {
        run = readRun(true);
        batch = readBatch();
    }
    const LineNumber loaded = run.integer(0, 0);
    const bool ended = run.boolean(0, 1), cut = run.boolean(0, 2);
    if (batch.rows() > 0) {
        const std::size_t count = static_cast<std::size_t>(batch.integer(0, 0));
        const LineNumber last = first + static_cast<LineNumber>(lines.size()) - 1;
        // With a stored count of 100 and only 60 local lines, the local list ended too early.
        if (count > lines.size())
            differs("this one ends after line " + std::to_string(last) + ", the run's goes on");
        if (listDigest(lines, count) != batch.integer(0, 1))
            differs(std::string("they differ ") + (count == 1 ? "in " : "within ")
                    + linesBetween(first, first + static_cast<LineNumber>(count) - 1));
        // A stored batch shorter than the local one is valid only when the run was cut at
        // maxPages. For example, 40 of 100 lines were taken.
        if (count < lines.size() && !cut)
            differs("the run's ends after line " + std::to_string(first + static_cast<LineNumber>(count) - 1)
                    + ", this one goes on");
        // true only when the whole batch matched, so loading goes on; a shorter stored batch means
        // the run's list stopped there.
        return count == lines.size();
    }
    if (ended) {
        if (!cut)
            differs("the run's ends after line " + std::to_string(loaded) + ", this one goes on");
        return false;
    }
    // Under the lock, batches go in strictly in order, so the run must hold exactly the lines
    // before this batch.
    if (loaded != first - 1)
        throw Error("the list of the run " + member_.settings.name + " holds " + counted(loaded, "line", "lines")
                    + ", not the " + std::to_string(first - 1) + " before this batch");
    const std::int64_t maxPages = member_.settings.crawl.maxPages;
    const LineNumber lineCount = run.integer(0, 3);
    // With maxPages 500, line_count 480 and a batch of 100, room is 20: 20 lines are taken and the
    // list is cut. When maxPages is 0, there is no cap.
    const LineNumber room = maxPages > 0 ? std::max<LineNumber>(0, maxPages - lineCount) : LineNumber(lines.size());
    const std::size_t take = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(room));
    std::vector<std::string> taken(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(take));
    if (take > 0) {
        insert(c, first, taken);
        c.exec("INSERT INTO lt_batch(run, first, count, digest) VALUES($1, $2, $3, $4)",
               PgParams().add(member_.run).add(first).add(std::int64_t(take)).add(listDigest(taken, take)));
    }
    // The UPDATE writes isCut into both list_cut and list_ended: a cut list is an ended list.
    const bool isCut = take < lines.size();
    c.exec("UPDATE lt_run SET list_loaded = list_loaded + $2, line_count = line_count + $2, list_cut = $3, "
           "list_ended = $3 WHERE id = $1",
           PgParams().add(member_.run).add(std::int64_t(take)).add(isCut ? "true" : "false"));
    // maxPages lines exist: the list ends here, and so does the waiting of
    // links found meanwhile.
    if (isCut && member_.settings.crawl.maxDepth > 0)
        SharedFrontier::endList(c, member_);
    return !isCut;
}

void ListLoader::insert(PgConnection& c, LineNumber first, const std::vector<std::string>& lines)
{
    // Without crawling, each line is its own seed, numbered first + i - 1 from its array position;
    // rows already present are left as they are.
    if (member_.settings.crawl.maxDepth == 0) {
        c.exec("INSERT INTO lt_line(run, line, address, seed) SELECT $1, $2::bigint + i - 1, a, $2::bigint + i - 1 "
               "FROM unnest($3::bytea[]) WITH ORDINALITY t(a, i) ON CONFLICT DO NOTHING",
               PgParams().add(member_.run).add(first).addBytesArray(lines));
        return;
    }
    std::vector<std::string> keys;
    for (const std::string& l : lines)
        keys.push_back(crawlKeyOf(l));
    SharedFrontier::addListLines(c, member_.run, first, lines, keys);
}

void ListLoader::endList(PgConnection& c)
{
    // Locking the run's row serializes this call with putBatch calls from other processes.
    const PgResult run = c.exec("SELECT list_loaded, list_ended, list_cut FROM lt_run WHERE id = $1 FOR NO KEY UPDATE",
                                PgParams().add(member_.run));
    const LineNumber loaded = run.integer(0, 0);
    // The run holds more lines than this list had, so this list is shorter.
    if (loaded > read_)
        differs(read_ == 0 ? std::string("this one is empty, the run's is not")
                           : "this one ends after line " + std::to_string(read_) + ", the run's goes on");
    // If the run's list already ended, a longer local list is accepted only when the run was cut.
    if (run.boolean(0, 1)) {
        if (!run.boolean(0, 2) && loaded != read_)
            differs("the run's ends after line " + std::to_string(loaded) + ", this one goes on");
        return;
    }
    if (member_.settings.crawl.maxDepth > 0)
        SharedFrontier::endList(c, member_);
    c.exec("UPDATE lt_run SET list_ended = true WHERE id = $1", PgParams().add(member_.run));
}

} // namespace lt
