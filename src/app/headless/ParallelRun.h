#pragma once
#include "app/headless/RunContext.h"
#include "app/headless/ProgressRate.h"
#include "app/headless/SitemapList.h"
#include "search/LinkFilter.h"
#include "search/MemoryOptions.h"
#include "crawl/CrawlScope.h"
#include "crawl/SqliteFrontier.h"
#include "parallel/CrawlSource.h"
#include "parallel/RobotsGate.h"
#include "parallel/ParallelSearch.h"
#include "parallel/ParallelSettings.h"
#include "parallel/engine/PagePool.h"
#include "queue/QueueMember.h"
#include "queue/SharedAddresses.h"
#include "queue/SharedProof.h"
#include "text/LineReader.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace lt {

// Where the proof of the sites and a crawl's frontier are kept in the state
// folder.
inline constexpr const char* kProofFileName = "linktrawl-proof.tsv";
// What runs learnt of the addresses pages ask for data: kept for every later
// run on the state folder.
inline constexpr const char* kLearntFileName = "linktrawl-learnt.tsv";
inline constexpr const char* kCrawlFileName = "linktrawl-crawl.sqlite";
// Origins whose robots.txt a run keeps at once.
inline constexpr std::size_t kRobotsOrigins = 10000;

// What a reading over plain HTTP sends: what the engine would.
FetchSettings fetchSettingsOf(const HeadlessOptions& options, const PageAccess& access);

// The search with --jobs: several pages in flight on one profile, each read
// when it has loaded and settled, delivered in list order.
class ParallelRun : public SearchRun, private ParallelSearchSink {
public:
    explicit ParallelRun(RunContext& context);
    ~ParallelRun() override;

private:
    void prepareBrowser(std::function<void()> ready) override;
    void start() override;
    void stop() override;
    void abandon() override;
    void engineLost(int signal);
    // Loads the saved search and skips its lines; false when it was refused
    // or the list is used up (the run has then ended).
    bool prepareContinue();
    bool prepareStart();
    // The run once its list is there (read from the sitemaps first, with
    // --sitemap).
    void startSearch();
    void readSitemaps();
    bool refuse(const std::string& why);
    std::optional<std::string> nextAddress();
    void showProgress();
    std::string progressText() const;
    std::string proofPath() const;
    // What earlier runs on the state folder learnt of addresses, and what
    // this one did.
    void loadLearnt();
    void saveLearnt();
    bool crawling() const;
    // In the site's turn, as every request of the run.
    void fetchRobots(const std::string& address, RobotsGate::Done done);
    void resumeSearch();
    std::string crawlPath() const;
    // The lines the search reads and where they go: the list (or a crawl's
    // frontier) and the local files, or with --queue this process's part in
    // the shared run. false: the run has ended.
    bool openLines();
    bool joinQueue();
    void queueFailed(std::exception_ptr e);
    // The end once the search has ended and its lines are where they go.
    void finish();

    void pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                       const std::vector<std::string>& anchorTexts) override;
    void pageUnreadable(std::int64_t line, const std::string& address, const std::string& error) override;
    void pageNotLoaded(std::int64_t line, const std::string& address) override;
    void pageFailed(std::int64_t line, const std::string& address, const std::string& why) override;
    void lineEnded(const LineRecord& record) override;
    std::string nothingLoaded() const;
    void searchEnded() override;

    RunContext& ctx_;
    MemoryOptions searchOptions_;
    LinkFilter filter_;
    ParallelSettings settings_;
    PagePool pool_;
    // With --render auto: what the sites proved.
    std::unique_ptr<RenderProof> proof_;
    LineReader reader_;
    std::int32_t position_ = 0;
    std::int64_t linesEnded_ = 0; // the last line whose record is out
    std::int32_t total_ = 0;
    // A crawl (--depth): its frontier and scope.
    std::unique_ptr<SqliteFrontier> frontier_;
    std::unique_ptr<LinkScope> scope_;
    // Where a queue run's answers come to this thread; before the member,
    // so that none comes once the member is gone.
    QObject answers_;
    std::unique_ptr<QueueMember> queue_;
    std::unique_ptr<LineSource> lines_;
    std::unique_ptr<LineSink> files_;
    // What the search reads and where its lines go: lines_ and files_, or
    // the queue's.
    LineSource* source_ = nullptr;
    LineSink* sink_ = nullptr;
    // --robots: what each origin's robots.txt allows, fetched as lines come.
    std::unique_ptr<RobotsCache> robots_;
    std::unique_ptr<RobotsGate> gate_;
    // --sitemap: the list it makes, while it is read; then its path.
    std::unique_ptr<SitemapList> sitemaps_;
    std::string sitemapListPath_;
    // With --queue and --render auto: the proof shared with the run.
    std::unique_ptr<SharedProof> sharedProof_;
    // With --queue: what the run learns of the addresses pages ask for data.
    std::unique_ptr<SharedAddresses> sharedAddresses_;
    std::unique_ptr<ParallelSearch> search_;
    QTimer progressTimer_;
    ProgressRate rate_;
};

} // namespace lt
