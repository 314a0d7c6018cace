#pragma once
#include "crawl/Frontier.h"
#include "crawl/SqliteDatabase.h"

#include <memory>

namespace lt {

// The frontier in one SQLite file of the run's state folder (WAL). The
// seen set, the lines and the links waiting for the list's end are on disk
// only: memory stays flat however long the crawl, bounded by SQLite's page
// cache (kCacheKiB) and a few prepared statements. One transaction is open
// between commits, so a killed process leaves the last commit. One writer:
// the database is opened by one process at a time.
class SqliteFrontier : public Frontier {
public:
    static constexpr int kCacheKiB = 4096;

    // Opens the frontier in file, or begins one there. Throws Error when
    // the file holds a crawl begun with other settings.
    SqliteFrontier(const std::string& file, FrontierSettings settings);
    ~SqliteFrontier() override;

    bool addListLine(LineNumber n, std::string_view address) override;
    void endList() override;
    LineAnswer line(LineNumber n) override;
    Delivery deliver(LineNumber n, std::optional<std::string_view> finalAddress,
                     const std::vector<CrawlAddress>& links) override;
    void commit(std::int64_t position) override;
    std::optional<std::int64_t> committedPosition() const override { return position_; }
    LineNumber leftWaiting() const override { return left_; }

    LineNumber lineCount() const { return count_; }
    LineNumber delivered() const { return delivered_; }

private:
    struct Statements;
    enum Kind { kLine = 0, kRead = 1, kWaiting = 2, kLeft = 3 };
    struct KeyRow {
        int kind;
        LineNumber line;
    };

    std::optional<KeyRow> keyRow(const std::string& key);
    // The delivered line that read key first, if one did.
    LineNumber readerOf(const std::string& key);
    void markRead(const std::string& key, LineNumber line);
    void addLine(const std::string& key, const std::string& address, int depth, LineNumber from, LineNumber seed,
                 LineNumber sameAs);
    // A page found once maxPages lines exist: counted, never numbered.
    void leave(const std::string& key);
    bool full() const { return settings_.maxPages > 0 && count_ >= settings_.maxPages; }
    void readMeta();
    void writeMeta();

    FrontierSettings settings_;
    SqliteDatabase db_;
    std::unique_ptr<Statements> st_;
    LineNumber count_ = 0;     // lines numbered
    LineNumber listCount_ = 0; // of them, from the list
    bool listEnded_ = false;
    LineNumber delivered_ = 0;
    LineNumber left_ = 0;
    std::optional<std::int64_t> position_;
};

} // namespace lt
