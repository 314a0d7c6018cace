/*
 * Keeps the crawl frontier in SQLite tables. lines numbers pages: list lines come first in list
 * order, then the links found from them. keys records, for each address key, whether it is a line,
 * was read, is waiting or was left. waiting holds links found while the list is still coming in.
 * The counters live in members and reach meta only in commit(), which commits the open transaction
 * and begins the next; the constructor reads them back, so a reopened crawl resumes at its last
 * commit. List lines are added in order, endList() closes the list, and lines are delivered
 * strictly one after another.
 */
#include "crawl/SqliteFrontier.h"

#include "base/Error.h"

namespace lt {

// One statement per query, prepared once after the schema exists. The WHERE kind != 1 in putKey
// and markRead means no upsert ever changes a key that is already read, so its first reader stays.
// line joins the seed's row for its address and final, and left-joins keys to learn who read the
// line's key.
struct SqliteFrontier::Statements {
    explicit Statements(const SqliteDatabase& db)
        : keyRow(db, "SELECT kind, line FROM keys WHERE key = ?1")
        , putKey(db, "INSERT INTO keys(key, kind, line) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET kind = ?2, line = ?3 WHERE kind != 1")
        , markRead(db, "INSERT INTO keys(key, kind, line) VALUES(?1, 1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET kind = 1, line = ?2 WHERE kind != 1")
        , addLine(db, "INSERT INTO lines(number, key, address, depth, from_line, seed, same_as) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        , line(db, "SELECT l.key, l.address, l.depth, l.from_line, l.seed, l.same_as, "
                   "coalesce(s.address, s.key), k.kind, k.line, s.final FROM lines l JOIN lines s ON s.number = l.seed "
                   "LEFT JOIN keys k ON k.key = l.key WHERE l.number = ?1")
        , setSameAs(db, "UPDATE lines SET same_as = ?2 WHERE number = ?1")
        , setFinal(db, "UPDATE lines SET final = ?2 WHERE number = ?1")
        , wait(db, "INSERT INTO waiting(from_line, place, key, address, depth, seed) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        , dropWaiting(db, "DELETE FROM waiting WHERE key = ?1")
        , waiting(db, "SELECT key, address, depth, from_line, seed FROM waiting ORDER BY from_line, place")
        , setMeta(db, "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)")
        , meta(db, "SELECT name, value FROM meta")
    {
    }
    SqliteStatement keyRow, putKey, markRead, addLine, line, setSameAs, setFinal, wait, dropWaiting, waiting, setMeta,
        meta;
};

namespace {

// In lines, seed is the list line a line descends from (itself for list lines) and same_as is 0
// when there is none. keys.kind holds the Kind values. The waiting primary key (from_line, place)
// replays links in the order they were found; UNIQUE key lets a page wait only once.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS lines(number INTEGER PRIMARY KEY, key TEXT, address TEXT, depth INTEGER NOT NULL,
  from_line INTEGER NOT NULL, seed INTEGER NOT NULL, same_as INTEGER NOT NULL, final TEXT);
CREATE TABLE IF NOT EXISTS keys(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, line INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS waiting(from_line INTEGER NOT NULL, place INTEGER NOT NULL, key TEXT NOT NULL UNIQUE,
  address TEXT, depth INTEGER NOT NULL, seed INTEGER NOT NULL, PRIMARY KEY(from_line, place)) WITHOUT ROWID;
)";

// The address column holds a text only where it differs from the key.
void bindAddress(SqliteStatement& s, int index, const std::string& key, const std::string& address)
{
    // The readers map a NULL address back to the key.
    if (address == key)
        s.bindNull(index);
    else
        s.bind(index, address);
}

} // namespace

SqliteFrontier::SqliteFrontier(const std::string& file, FrontierSettings settings)
    : settings_(settings)
    , db_(file)
{
    db_.exec("PRAGMA journal_mode=WAL");
    // A commit is the run's checkpoint: it must outlast a power loss too.
    db_.exec("PRAGMA synchronous=FULL");
    // A negative cache_size is in KiB: -4096 gives a 4 MiB page cache.
    db_.exec(("PRAGMA cache_size=-" + std::to_string(kCacheKiB)).c_str());
    // This transaction stays open; the schema and every change up to the next commit() are in it.
    db_.exec("BEGIN IMMEDIATE");
    db_.exec(kSchema);
    st_ = std::make_unique<Statements>(db_);
    readMeta();
    // No meta rows means a new crawl: its settings and zero counters are written so a later open
    // can compare them; position_ stays empty in memory until commit().
    if (!position_) {
        writeMeta();
    }
}

SqliteFrontier::~SqliteFrontier() = default;

void SqliteFrontier::readMeta()
{
    FrontierSettings stored;
    bool begun = false;
    auto& q = st_->meta.use();
    while (q.step()) {
        const std::string name = q.text(0);
        const std::int64_t v = q.integer(1);
        begun = true;
        if (name == "count") count_ = v;
        else if (name == "list") listCount_ = v;
        else if (name == "ended") listEnded_ = v != 0;
        else if (name == "delivered") delivered_ = v;
        else if (name == "left") left_ = v;
        else if (name == "position") position_ = v;
        else if (name == "maxDepth") stored.maxDepth = static_cast<int>(v);
        else if (name == "maxPages") stored.maxPages = v;
    }
    // Settings are checked only for a crawl already begun, and a mismatch throws before any row
    // changes.
    if (begun && stored != settings_)
        throw Error("the crawl in this state folder was begun with --depth " + std::to_string(stored.maxDepth)
                    + " and --max-pages " + std::to_string(stored.maxPages));
    // Any begun crawl reports a committed position, 0 when none was read.
    if (begun && !position_)
        position_ = 0;
}

void SqliteFrontier::writeMeta()
{
    const std::pair<const char*, std::int64_t> values[] = {
        {"count", count_}, {"list", listCount_}, {"ended", listEnded_ ? 1 : 0}, {"delivered", delivered_},
        {"left", left_}, {"maxDepth", settings_.maxDepth}, {"maxPages", settings_.maxPages}, {"position", position_.value_or(0)}};
    for (const auto& [name, value] : values)
        st_->setMeta.use().bind(1, std::string_view(name)).bind(2, value).run();
}

// The meta rows are written inside the transaction, so the counters and the rows they count commit
// together; BEGIN IMMEDIATE takes the write lock again at once.
void SqliteFrontier::commit(std::int64_t position)
{
    position_ = position;
    writeMeta();
    db_.exec("COMMIT");
    db_.exec("BEGIN IMMEDIATE");
}

std::optional<SqliteFrontier::KeyRow> SqliteFrontier::keyRow(const std::string& key)
{
    auto& q = st_->keyRow.use().bind(1, key);
    std::optional<KeyRow> row;
    if (q.step())
        row = KeyRow{static_cast<int>(q.integer(0)), q.integer(1)};
    // key is the primary key, so there is at most one row; finish releases the read.
    q.finish();
    return row;
}

LineNumber SqliteFrontier::readerOf(const std::string& key)
{
    // An empty key belongs to an address crawlAddress rejected; it is never marked read.
    if (key.empty())
        return 0;
    const std::optional<KeyRow> row = keyRow(key);
    // Only a kRead row has a reader; a key that is only a line, waiting or left gives 0.
    return row && row->kind == kRead ? row->line : 0;
}

void SqliteFrontier::markRead(const std::string& key, LineNumber line)
{
    if (!key.empty())
        st_->markRead.use().bind(1, key).bind(2, line).run();
}

void SqliteFrontier::addLine(const std::string& key, const std::string& address, int depth, LineNumber from,
                             LineNumber seed, LineNumber sameAs)
{
    // Lines are numbered from 1, one more per line added.
    const LineNumber n = ++count_;
    auto& s = st_->addLine.use().bind(1, n);
    if (key.empty())
        s.bindNull(2);
    else
        s.bind(2, key);
    bindAddress(s, 3, key, address);
    // A seed of 0 makes the line its own seed, as list lines are.
    s.bind(4, std::int64_t{depth}).bind(5, from).bind(6, seed ? seed : n).bind(7, sameAs).run();
    // Keys are kept only when links are followed; a line that is the same as another leaves that
    // line's key row as it is.
    if (settings_.maxDepth > 0 && !key.empty() && !sameAs)
        st_->putKey.use().bind(1, key).bind(2, std::int64_t{kLine}).bind(3, n).run();
}

bool SqliteFrontier::addListLine(LineNumber n, std::string_view address)
{
    if (n <= listCount_) {
        const LineAnswer known = line(n);
        if (known.line.address != address)
            throw Error("line " + std::to_string(n) + " of the list is not what it was when the crawl began");
        return true;
    }
    // When full, only the next list line is refused with false, so the caller can stop; a line out
    // of order still throws below.
    if (settings_.maxPages > 0 && count_ >= settings_.maxPages && n == listCount_ + 1)
        return false;
    if (listEnded_ || n != listCount_ + 1)
        throw Error("list line " + std::to_string(n) + " comes out of order");
    std::string key;
    try {
        // A rejected address keeps an empty key: it gets a line but no key row, so it is never
        // matched as a duplicate.
        key = crawlAddress(address).key;
    } catch (const Error&) {
        // Not a page of the web: it is read (or refused) as the list has it.
    }
    LineNumber sameAs = 0;
    if (settings_.maxDepth > 0 && !key.empty()) {
        // The list has the page first: a link to it found before the line
        // was read waits no more.
        st_->dropWaiting.use().bind(1, key).run();
        const std::optional<KeyRow> row = keyRow(key);
        // A key already a line or read, such as a duplicate in the list, makes this line the same
        // as that line. A kWaiting row belongs to the link just dropped, so the list line takes
        // the key.
        if (row && row->kind != kWaiting)
            sameAs = row->line;
    }
    addLine(key, std::string(address), 0, 0, 0, sameAs);
    listCount_ = n;
    return true;
}

void SqliteFrontier::endList()
{
    // Only the first call acts.
    if (listEnded_)
        return;
    listEnded_ = true;
    auto& q = st_->waiting.use();
    std::vector<std::string> left;
    while (q.step()) {
        const std::string key = q.text(0);
        // count_ only grows, so once full every later waiting key is left too.
        if (full()) {
            left.push_back(key);
            continue;
        }
        const std::string address = q.isNull(1) ? key : q.text(1);
        // A waiting key read meanwhile as a line's final address stays
        // read: this line will be that line's page.
        addLine(key, address, static_cast<int>(q.integer(2)), q.integer(3), q.integer(4), 0);
    }
    q.finish();
    // Each waiting row is now a line or left; from here on, links go straight to lines in
    // deliver().
    db_.exec("DELETE FROM waiting");
    for (const std::string& key : left)
        leave(key);
}

void SqliteFrontier::leave(const std::string& key)
{
    // A left key is still known, so deliver's keyRow check skips later links to it.
    st_->putKey.use().bind(1, key).bind(2, std::int64_t{kLeft}).bind(3, std::int64_t{0}).run();
    ++left_;
}

LineAnswer SqliteFrontier::line(LineNumber n)
{
    if (n < 1)
        throw Error("no line " + std::to_string(n));
    LineAnswer a;
    if (n > count_) {
        if (!listEnded_)
            a.state = LineState::NotYet;
        else if ((settings_.maxPages > 0 && count_ >= settings_.maxPages) || delivered_ >= count_)
            a.state = LineState::End;
        else
            // Lines go by depth: when the next to deliver is at the last
            // depth, no line left to deliver adds one.
            a.state = line(delivered_ + 1).line.depth >= settings_.maxDepth ? LineState::End : LineState::NotYet;
        return a;
    }
    auto& q = st_->line.use().bind(1, n);
    if (!q.step())
        throw Error("line " + std::to_string(n) + " is missing from the crawl's database");
    CrawlLine& l = a.line;
    l.number = n;
    l.key = q.text(0);
    l.address = q.isNull(1) ? l.key : q.text(1);
    l.depth = static_cast<int>(q.integer(2));
    l.from = q.integer(3);
    l.seed = q.integer(4);
    l.sameAs = q.integer(5);
    l.seedAddress = q.text(6);
    l.seedFinal = q.text(9);
    // A line whose key an earlier line read is the same as that line even when its same_as is 0;
    // the check that the reader is earlier than n keeps a line from being its own.
    if (!l.sameAs && !q.isNull(7) && q.integer(7) == kRead && q.integer(8) < n)
        l.sameAs = q.integer(8);
    q.finish();
    a.state = LineState::Known;
    return a;
}

Delivery SqliteFrontier::deliver(LineNumber n, std::optional<std::string_view> finalAddress,
                                 const std::vector<CrawlAddress>& links)
{
    Delivery d;
    // Delivering a line again changes nothing and gives the same-as it has, with none added.
    if (n <= delivered_) {
        d.sameAs = line(n).line.sameAs;
        return d;
    }
    // Only the line after the last delivered one may come, and only if it exists.
    if (n != delivered_ + 1 || n > count_)
        throw Error(
            "line " + std::to_string(n) + " delivered out of order (after line " + std::to_string(delivered_) + ")");
    CrawlLine l = line(n).line;
    delivered_ = n;
    // Without links to follow, no keys are kept.
    if (settings_.maxDepth == 0)
        return d;
    std::string finalKey;
    if (finalAddress) {
        try {
            finalKey = crawlAddress(*finalAddress).key;
        } catch (const Error&) {
        }
    }
    for (const std::string* k : {&l.key, &finalKey}) {
        const LineNumber reader = readerOf(*k);
        if (reader && reader < n && (!d.sameAs || reader < d.sameAs))
            d.sameAs = reader;
    }
    // A page that is another line's is that line's under its own address;
    // where it went is not read (a search may skip loading it).
    markRead(l.key, d.sameAs ? d.sameAs : n);
    if (!d.sameAs)
        markRead(finalKey, n);
    if (d.sameAs) {
        st_->setSameAs.use().bind(1, n).bind(2, d.sameAs).run();
        return d;
    }
    // For a list line, a redirect to another key is stored as final, which line() gives its
    // descendants as seedFinal.
    if (l.depth == 0 && !finalKey.empty() && finalKey != l.key)
        st_->setFinal.use().bind(1, n).bind(2, finalKey).run();
    if (l.depth >= settings_.maxDepth)
        return d;
    // place counts every link in page order, skipped ones too, so waiting rows replay in that
    // order.
    std::int64_t place = 0;
    for (const CrawlAddress& link : links) {
        ++place;
        // Any key row at all (line, read, waiting or left) means the page is known already.
        if (keyRow(link.key))
            continue;
        // Before the list ends, links wait so that list lines keep the first numbers; afterwards
        // they become lines at once.
        if (listEnded_) {
            if (full()) {
                leave(link.key);
                continue;
            }
            addLine(link.key, link.load, l.depth + 1, n, l.seed, 0);
        } else {
            auto& w = st_->wait.use().bind(1, n).bind(2, place).bind(3, link.key);
            bindAddress(w, 4, link.key, link.load);
            w.bind(5, std::int64_t{l.depth + 1}).bind(6, l.seed).run();
            // The kWaiting row makes later links to the same page be skipped while it waits.
            st_->putKey.use().bind(1, link.key).bind(2, std::int64_t{kWaiting}).bind(3, std::int64_t{0}).run();
        }
        // added counts links that became lines or waiting, not those left.
        ++d.added;
    }
    return d;
}

} // namespace lt
