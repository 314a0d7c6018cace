/*
 * Runs the checks that come before a search starts or continues, returning the first refusal met,
 * and skips a reopened list forward to a position. A machine counts as connected when the injected
 * network check reports any address other than kLoopbackAddress.
 */
#include "search/RunStart.h"

#include "base/Files.h"
#include "search/NetworkCheck.h"
#include "search/OptionsView.h"
#include "search/ProgressFile.h"
#include "search/SearchMessages.h"
#include "text/LineReader.h"

namespace lt {

bool RunStart::connected() const
{
    return networkCheck_() != kLoopbackAddress;
}

std::optional<RunStart::Refusal> RunStart::refuseStart(const std::string& listPath) const
{
    // A missing list is reported before a missing connection.
    if (!fileExists(listPath))
        return Refusal{msg::kNoListChosen};
    if (!connected())
        return Refusal{msg::kNotConnected};
    return std::nullopt;
}

std::optional<RunStart::Refusal> RunStart::refuseContinue(ProgressFile& files, OptionsView& options,
                                                          std::int32_t& position, std::int32_t& total) const
{
    if (!files.progressFileExists())
        return Refusal{msg::kNoSavedSearch, true};
    // Loading comes before the list check because the list's path is read from the saved options;
    // what loading raises passes through.
    files.loadProgress(options, position, total);
    if (!fileExists(options.addressListPath()))
        return Refusal{msg::kListMissing};
    if (!connected())
        return Refusal{msg::kNotConnected};
    return std::nullopt;
}

std::int32_t RunStart::skipTo(LineReader& reader, std::int32_t position)
{
    std::int32_t skipped = 0;
    // Stops at the end of the list, so a result below position tells the list was shorter; a
    // position of 0 or less skips nothing.
    while (skipped < position && !reader.atEof()) {
        reader.skipLine();
        ++skipped;
    }
    return skipped;
}

} // namespace lt
