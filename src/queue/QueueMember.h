#pragma once
#include "queue/CommitPace.h"
#include "queue/LineClaims.h"
#include "queue/ListLoader.h"
#include "queue/PgSession.h"
#include "queue/QueueSink.h"
#include "queue/QueueSource.h"
#include "queue/RunNotes.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace lt {

// A process's part in a queue run (--queue, --run), for its search: the
// lines it reads (source()) and where they go (sink()). It joins the run
// at once (RunRefused when the run's options differ) and puts in or checks
// the first batch of its list; then, on a thread of its own, it goes on
// with the list as it claims, claims as the search's pace asks, commits
// the lines that began and ended together (CommitPace) with the notes it
// shares, reads the others' notes, renews its leases every third of their
// time, and at leave() gives back the lines it still holds. A server that
// restarts is waited for (PgSession) while the pages in flight go on.
// Every answer reaches the owner's thread through post, as HttpFetcher's
// do; post must drop what comes once the member is gone.
class QueueMember {
public:
    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;
    using List = std::function<std::optional<std::string>()>;

    struct Hooks {
        std::function<void()> resume; // a claim was answered: the search may ask again
        // The server is gone, or refused: nothing more comes, leave() included.
        std::function<void(std::exception_ptr)> failed;
        std::function<void(const std::string&)> notice; // the server lost, and back
    };
    struct Settings {
        RunSettings run;
        std::string processName; // host:pid, as --status lists it
        int jobs = 8;            // pages at once
        const LinkScope* scope = nullptr; // a crawl's; outlives the member
        QueueSink::Format format;
        ReconnectPolicy::Rules reconnect = {};
        Ms pauseMs = 500; // before a claim again when none was free
        CommitPace::Rules commit = {};
    };

    // list: this process's list, read on the member's thread.
    QueueMember(const std::string& address, Settings settings, List list, Post post, Hooks hooks);
    // Ends the thread without waiting for the server.
    ~QueueMember();
    QueueMember(const QueueMember&) = delete;
    QueueMember& operator=(const QueueMember&) = delete;

    QueueSource& source() { return source_; }
    QueueSink& sink() { return sink_; }
    const RunMember& member() const { return member_; }

    // A note for the run's other processes, committed with the next lines.
    void share(const std::string& name, std::string body);
    // The other processes' notes of name, from the run's first on, in
    // batches as they come; none once notes is empty.
    void listen(const std::string& name, std::function<void(std::vector<std::string>)> notes);

private:
    // Owner's side.
    void claim(int max, bool afterPause);
    void begun(LineNumber line);
    void arm(const std::vector<LineNumber>& lines);
    void complete(LineResult result, bool soon);
    void leave(std::function<void()> done);
    // The thread's.
    void loop();
    void commit(std::vector<LineNumber> begun, std::vector<LineResult> results, std::vector<RunNotes::Note> notes,
                bool pull);
    void claimLines(int max);
    void pullNotes();
    void waiting(std::unique_lock<std::mutex>& lock);

    Settings settings_;
    Post post_;
    Hooks hooks_;
    std::unique_ptr<PgSession> session_;
    RunMember member_;
    ListLoader list_;
    bool listWhole_ = false;
    LineClaims claims_;
    RunNotes notes_;
    QueueSource source_;
    QueueSink sink_;
    bool left_ = false; // the owner's: leave() was called

    // Given by the owner's thread, taken by the member's.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<int> claimMax_;
    Ms claimAfter_ = 0;
    std::vector<LineNumber> begun_;
    std::vector<LineNumber> arming_; // begun too; committed at once, then told
    bool soon_ = false;               // a result to commit at once
    std::vector<LineResult> results_;
    std::vector<RunNotes::Note> shared_;
    CommitPace commitPace_;
    std::map<std::string, std::function<void(std::vector<std::string>)>> listeners_;
    std::function<void()> leaveDone_;
    bool leaving_ = false;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace lt
