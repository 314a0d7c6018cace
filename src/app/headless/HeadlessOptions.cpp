/*
 * Turns linktrawl's command-line words into HeadlessOptions. split() breaks the arguments into
 * options, each tied to an entry of the option table, and operands. apply() hands each option's
 * value to its entry, checking whole numbers first. takeOperands() sorts operands into addresses
 * or one list file, and checkTogether() rejects options that clash. parseHeadlessOptions splits
 * twice, first ignoring faults so that --help or --version is answered despite them, then raising
 * each fault; applyOptionWords and speltOptions reuse the same split.
 */
#include "app/headless/HeadlessOptions.h"
#include "app/headless/HeadlessHelp.h"
#include "app/headless/HeadlessOptionEntries.h"

#include "text/IntegerText.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

namespace lt {

namespace {

using Entry = HeadlessOptionEntry;
using V = Entry::Value;

// A whole number within [low, high]; unit, when given, follows the range in
// the message (" seconds").
std::int32_t numberBetween(const std::string& option, const std::string& text, std::int32_t low, std::int32_t high,
                           const char* unit)
{
    // Any Error from strToInt becomes a UsageError naming the option, so "--jobs abc" reports the
    // option rather than the conversion. With low 1, high 10 and text "12", the message ends
    // "between 1 and 10" followed by unit.
    std::int32_t n = 0;
    try {
        n = strToInt(text);
    } catch (const Error&) {
        throw UsageError(option + " needs a whole number, not '" + text + "'");
    }
    if (n < low || n > high)
        throw UsageError(option + " must be between " + std::to_string(low) + " and " + std::to_string(high) + unit);
    return n;
}

// A line number given to --continue, or a mistyped one ("-3", "12a").
bool looksLikeNumber(const std::string& text)
{
    // The first digit must open the text or follow one sign: "-3" and "12a" pass, "x1", "--3" and
    // "abc" do not.
    const std::size_t digits = text.find_first_of("0123456789");
    return digits != std::string::npos && digits <= 1 && (digits == 0 || text[0] == '-' || text[0] == '+');
}

// One option of the command line with its value, as the user spelt it.
struct Given {
    // Always an entry found in the option table; split never stores a null one.
    const Entry* entry;
    std::string spelt; // "--jobs", "-j"
    std::string value;
    // Separates a value given empty ("--name=") from no value at all.
    bool hasValue = false;
};

// A value taken from the next argument that is itself one of the command's
// options ("--click --scroll"): the value was most likely forgotten.
bool namesAnOption(const std::string& next)
{
    // A lone "-" or a word without a leading dash is never an option.
    if (next.size() < 2 || next[0] != '-')
        return false;
    // Only the part before '=' is looked up, so "--jobs=4" still counts as an option.
    if (next[1] == '-')
        return headlessOptionNamed(next.substr(0, next.find('='))) != nullptr;
    // Only the letter after the dash is checked, so a group such as "-kq" counts when 'k' is a
    // short name.
    return headlessOptionWithShortName(next[1]) != nullptr;
}

std::string forgottenValue(const std::string& option, const std::string& next)
{
    // For "--click" followed by "--scroll" this reads "--click needs a value, not the option
    // --scroll (write --click=--scroll if that is the value)".
    return option + " needs a value, not the option " + next + " (write " + option + "=" + next
        + " if that is the value)";
}

// Splits the command line as GNU getopt_long does: "--name VALUE",
// "--name=VALUE", "-j VALUE", "-jVALUE", grouped switches "-kq", and "--"
// before operands that begin with a dash. A fault is given to fault(),
// which may raise it; the split then goes on past it.
void split(const std::vector<std::string>& args, std::vector<Given>& options, std::vector<std::string>& operands,
           const std::function<void(const std::string&)>& fault)
{
    // Set by "--"; from then on every argument, dashed or not, is an operand.
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyOperands || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyOperands = true;
            continue;
        }
        if (a[1] == '-') {
            const std::size_t equals = a.find('=');
            // With no '=', equals is npos and the whole argument is the name.
            const std::string name = a.substr(0, equals);
            const Entry* e = headlessOptionNamed(name);
            // When fault() returns, as in the first pass, the bad argument is skipped and the
            // split goes on.
            if (!e) {
                fault("unknown option '" + name + "'");
                continue;
            }
            Given g{e, name, {}, false};
            // "--name=VALUE" is accepted for every kind but None, and is the only way to hand an
            // optional option a value that would not pass looksLikeNumber or isHelpTopic.
            if (equals != std::string::npos) {
                if (e->value == V::None) {
                    fault(name + " takes no value");
                    continue;
                }
                g.value = a.substr(equals + 1);
                g.hasValue = true;
            } else if (e->value == V::Text || e->value == V::Number) {
                if (i + 1 >= args.size()) {
                    fault(name + " needs a value");
                    continue;
                }
                // Only a value taken from the next argument is checked this way;
                // "--click=--scroll" bypasses it.
                if (namesAnOption(args[i + 1])) {
                    fault(forgottenValue(name, args[i + 1]));
                    continue;
                }
                g.value = args[++i];
                g.hasValue = true;
            } else if (e->value == V::OptionalNumber && i + 1 < args.size() && looksLikeNumber(args[i + 1])) {
                g.value = args[++i];
                g.hasValue = true;
            } else if (e->value == V::OptionalTopic && i + 1 < args.size() && isHelpTopic(args[i + 1])) {
                g.value = args[++i];
                g.hasValue = true;
            }
            options.push_back(std::move(g));
            continue;
        }
        // Each letter of a short group is read in turn until one takes a value or fails.
        for (std::size_t j = 1; j < a.size(); ++j) {
            const std::string spelt = std::string("-") + a[j];
            const Entry* e = headlessOptionWithShortName(a[j]);
            if (!e) {
                fault("unknown option '" + spelt + "'");
                // An unknown letter abandons the rest of its group.
                break;
            }
            // A topic is taken only for the group's last letter: "-h topic" takes it, while the
            // 'h' of "-hk topic" does not.
            if (e->value == V::OptionalTopic && j + 1 == a.size() && i + 1 < args.size() && isHelpTopic(args[i + 1])) {
                options.push_back({e, spelt, args[++i], true});
                continue;
            }
            if (e->value == V::None || e->value == V::OptionalTopic) {
                options.push_back({e, spelt, {}, false});
                continue;
            }
            // Any other kind, OptionalNumber included, takes the rest of the group as its value:
            // "-j4" gives "4", and bare "-j" takes the next argument.
            Given g{e, spelt, a.substr(j + 1), true};
            if (g.value.empty()) {
                if (i + 1 >= args.size()) {
                    fault(spelt + " needs a value");
                    break;
                }
                if (namesAnOption(args[i + 1])) {
                    fault(forgottenValue(spelt, args[i + 1]));
                    break;
                }
                g.value = args[++i];
            }
            options.push_back(std::move(g));
            // The value used up the rest of the group, so no letters remain.
            break;
        }
    }
}

// Matches by long name, so an option spelt "-j" is found under its long name; the first match
// wins.
const Given* asked(const std::vector<Given>& options, std::string_view name)
{
    for (const Given& g : options)
        if (g.entry->name == name)
            return &g;
    return nullptr;
}

void apply(ParsedCommand& p, const Given& g)
{
    // The name is recorded before its value is checked, so it stays in given even when apply
    // throws.
    p.given.insert(g.entry->name);
    std::int32_t number = 0;
    // For kinds other than Number this only tells the entry whether any text came with the option.
    bool hasNumber = g.hasValue;
    // Only Number is range-checked here; for every other kind number stays 0.
    if (g.entry->value == V::Number)
        number = numberBetween(g.spelt, g.value, g.entry->low, g.entry->high, g.entry->unit);
    // The FileError and UsageError clauses come first so those kinds leave unchanged; every other
    // Error becomes a UsageError.
    try {
        g.entry->apply(p, g.value, number, hasNumber);
    } catch (const FileError&) {
        throw;
    } catch (const UsageError&) {
        throw;
    } catch (const Error& e) {
        // A value the option cannot take ("--proxy ftp://..."); a file it
        // names that cannot be read is no fault of the command line.
        throw UsageError(e.what());
    }
}

void takeOperands(HeadlessOptions& o, const std::vector<std::string>& operands)
{
    std::vector<std::string> files;
    for (const std::string& operand : operands) {
        if (isAddressOperand(operand))
            o.addresses.push_back(operand);
        else
            files.push_back(operand);
    }
    // Only the first two surplus files are named in the message.
    if (files.size() > 1)
        throw UsageError("give one address list file, not '" + files[0] + "' and '" + files[1] + "'");
    if (!files.empty() && !o.addresses.empty())
        throw UsageError("give addresses or an address list file, not both ('" + files[0] + "' is no address)");
    if (!files.empty())
        o.listFile = files[0];
}

// --queue and the options that go with it.
void checkQueue(const ParsedCommand& p, bool hasList)
{
    // Without --queue, the queue-only options are rejected by the names recorded in given.
    const HeadlessOptions& o = p.o;
    if (o.queueAddress.empty()) {
        for (const char* name : {"--run", "--collect", "--status", "--lease"})
            if (p.given.count(name))
                throw UsageError(std::string(name) + " goes with --queue");
        return;
    }
    if (o.queueRun.empty())
        throw UsageError("--queue needs --run NAME, the run's name");
    if (o.collect && o.status)
        throw UsageError("give --collect or --status, not both");
    if (o.continueAfter || o.resume)
        throw UsageError("the queue keeps the run; give no --continue or --resume with --queue");
    // --collect and --status read the run from the queue, so no address list goes with them.
    if (o.collect || o.status) {
        if (hasList)
            throw UsageError(std::string(o.collect ? "--collect" : "--status") + " takes no address list");
        if (o.status && (!o.outputFile.empty() || !o.reportFile.empty()))
            throw UsageError("--status prints to standard output; give no --output or --report with it");
    } else {
        // A worker process of a queue run writes nothing of its own; --output and --report belong
        // to --collect.
        for (const auto& [name, file] : {std::pair{"--output", &o.outputFile}, std::pair{"--report", &o.reportFile}})
            if (!file->empty())
                throw UsageError(std::string(name) + " goes with --collect: a process of a --queue run leaves its "
                                 "links in the queue");
    }
    if (!o.saveFile.empty())
        throw UsageError("--save does not go with --queue; --collect writes the run's output");
}

void checkTogether(const ParsedCommand& p)
{
    const HeadlessOptions& o = p.o;
    // Sitemaps count as a list as much as a file or addresses do.
    const bool hasList = !o.listFile.empty() || !o.addresses.empty() || !o.sitemaps.empty();
    checkQueue(p, hasList);
    // --continue resumes from saved state, so a new list or list-shaping option is refused;
    // otherwise some list is required unless --collect or --status asks only for the queue.
    if (o.continueAfter) {
        if (hasList || o.ownSite || o.filter || o.resume)
            throw UsageError("--continue goes on with the saved address list and options; give no address list "
                             "file or address, --resume, --own-site or --filter with it");
    } else if (!hasList && !o.collect && !o.status) {
        throw UsageError("no address list file or address given");
    }
    // A part of a list can be resumed only from a named file, not from addresses or standard
    // input.
    if (o.resume && (o.listFile.empty() || o.readsStandardInput()))
        throw UsageError("--resume needs an address list file (a part of a list), not addresses or standard input");
    if (o.render == ParallelSettings::Render::Never && (o.scroll || !o.clickSelectors.empty()))
        throw UsageError(std::string(o.scroll ? "--scroll" : "--click") + " needs the browser, which --render "
                         "never does not start");
    // Without a crawl they would be passed over without a word; a continued
    // search takes --depth from the saved one.
    if (o.depth == 0 && !o.continueAfter)
        for (const char* name : {"--scope", "--include", "--exclude", "--max-pages"})
            if (p.given.count(name))
                throw UsageError(std::string(name) + " belongs to a crawl: give --depth N with it (without "
                                 "--depth the list alone is read)");
    // With --continue the filter settings come from the saved search, so the check is skipped.
    if ((o.mustContain || o.mustNotContain) && !o.filter && !o.continueAfter)
        throw UsageError("--contain and --not-contain take effect only with --filter");
    // The table marks parallel-only options with Needs::Parallel; any of them given alongside
    // --interval is refused.
    if (o.interval) {
        for (const Entry& e : headlessOptionEntries())
            if (e.needs == Entry::Needs::Parallel && p.given.count(e.name))
                throw UsageError(std::string(e.name) + " belongs to the parallel search; --interval asks for the "
                                 "stepped one");
    }
}

} // namespace

bool isAddressOperand(const std::string& operand)
{
    const auto startsWith = [&](std::string_view scheme) {
        if (operand.size() < scheme.size())
            return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(operand[i])) != scheme[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

HeadlessOptions parseHeadlessOptions(const std::vector<std::string>& args)
{
    std::vector<Given> options;
    std::vector<std::string> operands;
    // --help and --version are answered whatever else is wrong.
    split(args, options, operands, [](const std::string&) {});
    // --help is checked before --version; helpTopic is empty when no topic followed it.
    if (const Given* help = asked(options, "--help")) {
        HeadlessOptions o;
        o.help = true;
        o.helpTopic = help->value;
        return o;
    }
    if (asked(options, "--version")) {
        HeadlessOptions o;
        o.version = true;
        return o;
    }
    // split appends, so the lists from the first pass must be emptied first.
    options.clear();
    operands.clear();
    split(args, options, operands, [](const std::string& fault) { throw UsageError(fault); });

    ParsedCommand p;
    // Options are applied in the order they were given.
    for (const Given& g : options)
        apply(p, g);
    takeOperands(p.o, operands);
    checkTogether(p);
    // Only after every check passes are the given names copied into the result.
    p.o.given.insert(p.given.begin(), p.given.end());
    // Under --interval jobs keeps whatever was given, possibly nothing.
    if (!p.o.interval)
        p.o.jobs = p.o.jobs.value_or(HeadlessOptions::kDefaultJobs);
    return p.o;
}

// Applies option words on top of existing options; operands are refused, and no cross-checks run
// and o.given is left as it was.
void applyOptionWords(HeadlessOptions& o, const std::vector<std::string>& words)
{
    std::vector<Given> options;
    std::vector<std::string> operands;
    split(words, options, operands, [](const std::string& fault) { throw UsageError(fault); });
    if (!operands.empty())
        throw UsageError("'" + operands.front() + "' is no option");
    ParsedCommand p;
    p.o = std::move(o);
    for (const Given& g : options)
        apply(p, g);
    o = std::move(p.o);
}

std::vector<SpeltOption> speltOptions(const std::vector<std::string>& args)
{
    std::vector<Given> options;
    std::vector<std::string> operands;
    // Faults are ignored, so unknown or incomplete options are dropped.
    split(args, options, operands, [](const std::string&) {});
    std::vector<SpeltOption> out;
    for (Given& g : options) {
        // Words keep the user's spelling: "-j4" gives "-j" and "4".
        SpeltOption o{g.entry->name, {g.spelt}};
        if (g.hasValue)
            o.words.push_back(std::move(g.value));
        out.push_back(std::move(o));
    }
    return out;
}

ParallelSettings parallelSettingsOf(const HeadlessOptions& o)
{
    ParallelSettings s;
    // Jobs left unset, as under --interval, mean one job.
    s.jobs = o.jobs.value_or(1);
    // plainJobs is never below jobs.
    s.plainJobs = std::max(o.plainJobs, s.jobs);
    s.settleMs = o.settleMs;
    // Seconds to milliseconds: 30 becomes 30000.
    s.timeoutMs = o.timeoutSeconds * 1000;
    // An unset per-site limit becomes 0.
    s.perSite = o.perSite.value_or(0);
    s.delayMs = o.delayMs;
    s.retries = o.retries;
    s.pageMemoryMiB = o.pageMemoryMiB;
    s.images = o.images;
    s.scroll = o.scroll;
    s.clickSelectors = o.clickSelectors;
    s.scrollRounds = o.scrollRounds;
    s.render = o.render;
    s.proofPages = o.proofPages;
    return s;
}

} // namespace lt
