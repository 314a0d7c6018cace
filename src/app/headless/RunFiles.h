#pragma once
#include "app/headless/HeadlessOptions.h"
#include "app/headless/OutputMarks.h"
#include "search/LineRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lt {

// The files of --output and --report. A new search writes them anew; a
// continued one given the same files cuts them back to the lengths they
// had at the position it goes on from, and writes on, so that together
// they hold every line once.
class RunFiles {
public:
    // position: the saved position a continued search goes on from; none
    // for a new search. Raises Error naming a file that cannot be opened.
    RunFiles(const HeadlessOptions& options, const std::string& filesFolder, std::optional<std::int64_t> position);
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // Where the links go: the --output file, or standardOutput.
    int linksDescriptor(int standardOutput) const { return output_.fd >= 0 ? output_.fd : standardOutput; }
    bool reports() const { return report_.fd >= 0; }
    // The --output file goes on after what a run before wrote in it.
    bool continuesOutput() const { return outputContinued_; }
    // One record of the report, written at once. Raises Error.
    void report(const LineRecord& record);
    // The report reaches the disk, and the lengths of both files are noted
    // for position (the links must have reached their file before).
    // Raises Error.
    void checkpoint(std::int64_t position);

private:
    struct File {
        std::string path; // absolute
        int fd = -1;
    };
    // Whether it goes on after what was written before.
    bool open(File& file, const std::string& given, std::optional<std::int64_t> position);

    OutputMarks marks_;
    File output_;
    File report_;
    bool outputContinued_ = false;
};

// What the state folder decides before a run starts: addresses given on
// the command line become its list; --resume continues the search saved
// there when it was of the same list; the --output and --report files are
// opened, continued from the saved position when the run continues. Raises
// Error naming a file.
std::unique_ptr<RunFiles> prepareRunFiles(HeadlessOptions& options, const std::string& filesFolder);

} // namespace lt
