#include "app/headless/LocalFilesSink.h"

#include "base/Error.h"
#include "base/Files.h"
#include "crawl/SqliteFrontier.h"
#include "parallel/RenderProof.h"

namespace lt {

LocalFilesSink::LocalFilesSink(RunContext& context, Parts parts) : ctx_(context), parts_(std::move(parts)) {}

void LocalFilesSink::open(std::int64_t position)
{
    ctx_.checkpoint(parts_.options, static_cast<std::int32_t>(position), parts_.total, false);
    if (!ctx_.ended())
        ctx_.startCheckpoints([this] { checkpoint(); });
}

void LocalFilesSink::page(std::int64_t n, const std::string& location, const std::vector<std::string>& links,
                          const std::vector<std::string>& texts)
{
    ctx_.progress().aside([&] { ctx_.links().writePage(n, location, links, texts); });
}

void LocalFilesSink::close(std::function<void()> done)
{
    checkpoint();
    done();
}

void LocalFilesSink::checkpoint()
{
    const std::int64_t position = parts_.position();
    // The frontier as of the position first: a kill before the position is
    // saved continues from an earlier one, whose lines it delivers again to
    // a frontier that takes nothing twice.
    if (parts_.frontier) {
        try {
            parts_.frontier->commit(position);
        } catch (const std::exception& e) {
            ctx_.message(messageNamingFile(e) + "; the search stopped, its position cannot be saved");
            ctx_.end(kFailed);
            return;
        }
    }
    ctx_.checkpoint(parts_.options, static_cast<std::int32_t>(position), parts_.total);
    if (parts_.keepLearnt && !ctx_.ended())
        parts_.keepLearnt();
    if (!parts_.proof || ctx_.ended())
        return;
    try {
        writeFileAtomic(parts_.proofPath, parts_.proof->save(), WriteErrors::CannotCreate);
    } catch (const std::exception& e) {
        // The proof is gathered again; the position is what counts.
        ctx_.message(messageNamingFile(e) + "; the proof of the sites is not kept");
    }
}

} // namespace lt
