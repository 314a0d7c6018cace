#pragma once
#include "app/headless/RunContext.h"
#include "parallel/LineSink.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lt {

class RenderProof;
class SqliteFrontier;

// Where the lines of a run on its own go: the links to the output, the
// records to the report and the summary, and at every checkpoint (and at
// the end) the position, a crawl's frontier first, and the proof of the
// sites and what else the run learnt for --continue.
class LocalFilesSink : public LineSink {
public:
    struct Parts {
        OptionsView& options;
        std::int32_t total = 0;
        // The search's position: lines from the top that are done.
        std::function<std::int64_t()> position;
        SqliteFrontier* frontier = nullptr;
        RenderProof* proof = nullptr;
        std::string proofPath;
        // Keeps what else the run learnt, after the position.
        std::function<void()> keepLearnt;
    };

    LocalFilesSink(RunContext& context, Parts parts);

    // The position saved as the search starts (a kill before the first
    // checkpoint leaves this search to continue), then every --checkpoint
    // seconds.
    void open(std::int64_t position) override;
    void page(std::int64_t n, const std::string& location, const std::vector<std::string>& links,
              const std::vector<std::string>& texts) override;
    void ended(LineRecord record) override { ctx_.lineEnded(std::move(record)); }
    void close(std::function<void()> done) override;

private:
    void checkpoint();

    RunContext& ctx_;
    Parts parts_;
};

} // namespace lt
