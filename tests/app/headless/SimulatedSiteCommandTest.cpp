// linktrawl --jobs on seeded sites that mix every kind of page it meets:
// each line gives exactly its page's links, in list order, and is reported
// when, and only when, its page deserves it. LT_SIM_SEED=N runs seed N alone,
// with every number of jobs (or LT_SIM_JOBS's); LT_SIM_TRACE=1 shows each
// line of output as it comes.
#include "CommandFixture.h"
#include "CommandOutput.h"
#include "LinkRecord.h"
#include "SimulatedSite.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <set>

using namespace lt::test;
using Kind = SimulatedSite::Kind;
using Report = SimulatedSite::Report;

namespace {

// Every kind shows up in a few seeds, and one job reads them in some 40 s
// (a page that hangs takes 10 s of it).
constexpr int kPages = 40;

// One seed's site, and the numbers of jobs its list is run with, one run each.
struct Plan {
    std::uint64_t seed;
    std::vector<int> jobs;
};

// Lets gtest show a plan by its seed alone in failure messages.
void PrintTo(const Plan& plan, std::ostream* os)
{
    *os << "seed " << plan.seed;
}

// Chosen so that together they hold every kind, and one list several pages
// whose renderer is ended, within some two minutes on two cores.
const std::vector<Plan> kFixedPlans = {{4647, {1}}, {272, {2, 8}}, {690, {8}}, {4576, {8}}};

// Pages whose renderer linktrawl ends: they hang, or take all memory.
bool endsItsRenderer(Kind kind)
{
    return kind == Kind::HangAtOnce || kind == Kind::HangAfterLoad || kind == Kind::HangWhenLeft ||
        kind == Kind::Memory;
}

// The number of the site's lines whose page ends its renderer.
int endedRenderers(const SimulatedSite& site)
{
    int count = 0;
    for (int n = 1; n <= site.size(); ++n)
        count += endsItsRenderer(site.kind(n));
    return count;
}

// The fixed plans unless LT_SIM_SEED is set and not empty; then that seed alone, with
// LT_SIM_JOBS's number of jobs if that is set and not empty, else with 1, 2 and 8.
std::vector<Plan> plans()
{
    const char* fixed = std::getenv("LT_SIM_SEED");
    if (!fixed || !*fixed)
        return kFixedPlans;
    const char* jobs = std::getenv("LT_SIM_JOBS");
    if (jobs && *jobs)
        return {{std::strtoull(fixed, nullptr, 10), {std::atoi(jobs)}}};
    return {{std::strtoull(fixed, nullptr, 10), {1, 2, 8}}};
}

// Checks one JSONL record: it must parse, carry a numeric line and a string text. Failures are
// counted but do not stop the test, and the text is not kept in the Record.
Record parseRecord(const std::string& text)
{
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(object.value("line").isDouble()) << text;
    EXPECT_TRUE(object.value("text").isString()) << text;
    return Record{object.value("line").toInteger(), object.value("page").toString().toStdString(),
                  object.value("link").toString().toStdString()};
}

std::string describe(const SimulatedSite& site, int n)
{
    const auto& line = site.line(n);
    return "line " + std::to_string(n) + " (" + line.about + ") " + line.address;
}

// When the site's server got the page's requests, in ms from start.
std::string served(SimulatedSite& site, int n, std::chrono::steady_clock::time_point start)
{
    const auto& line = site.line(n);
    std::vector<std::string> paths = {line.address.substr(line.address.find('/', 7))};
    paths.insert(paths.end(), line.requests.begin(), line.requests.end());
    std::string text = "; the server got";
    for (const std::string& path : paths) {
        text += " " + path + " at";
        // Every time the server got this path, in ms after the run started.
        for (auto at : site.server().requestTimes(path))
            text += " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
    }
    return text + " ms";
}

class SimulatedSiteCommand : public CommandFixture, public ::testing::WithParamInterface<Plan> {
protected:
    // Each run gets its own list file and state folder, named after seed and job count, so runs of
    // one test share no saved state. started is set just before the process starts and returned
    // through the reference.
    Outcome runSite(const SimulatedSite& site, int jobs, std::chrono::steady_clock::time_point& started)
    {
        const std::string name = std::to_string(site.seed()) + "-" + std::to_string(jobs);
        dir.write("list-" + name + ".txt", site.listText());
        started = std::chrono::steady_clock::now();
        QProcess p;
        start(p, {"--jobs", QString::number(jobs), "--timeout", "5", "--retries", "2", "--max-page-memory", "256",
                  "--format", "jsonl", "--state-dir", QString::fromStdString("state-" + name),
                  QString::fromStdString("list-" + name + ".txt")});
        QElapsedTimer took;
        took.start();
        // Far longer than the run takes: a line held to a bound of minutes
        // would not end within it.
        const int wait = 150000;
        // Fixed here in ms, as finish() and finishTraced() take it.
        Outcome r = std::getenv("LT_SIM_TRACE") ? finishTraced(p, wait) : finish(p, wait);
        std::cout << "seed " << site.seed() << ", --jobs " << jobs << ": " << took.elapsed() / 1000.0 << " s"
                  << std::endl;
        return r;
    }

    // As finish(), showing every line of output with the time it came
    // (LT_SIM_TRACE=1).
    Outcome finishTraced(QProcess& p, int ms)
    {
        QElapsedTimer took;
        took.start();
        std::string out, err;
        const auto take = [&](QProcess::ProcessChannel channel, std::string& text, const char* tag) {
            p.setReadChannel(channel);
            while (p.canReadLine()) {
                const std::string line = p.readLine().toStdString();
                text += line;
                std::cout << took.elapsed() / 1000.0 << " " << tag << " " << line << std::flush;
            }
        };
        while (p.state() == QProcess::Running && took.elapsed() < ms) {
            p.waitForReadyRead(50);
            take(QProcess::StandardOutput, out, "out");
            take(QProcess::StandardError, err, "err");
        }
        Outcome r = finish(p, 1000);
        r.out = out + r.out;
        r.err = err + r.err;
        return r;
    }

    static void check(SimulatedSite& site, const Outcome& r, std::chrono::steady_clock::time_point started)
    {
        // An exit code of -1 stands for a crash or a run not over within the wait; either makes
        // the rest of the checks meaningless.
        ASSERT_NE(r.exitCode, -1) << "the run crashed, or did not end by itself within the wait\n" << r.err;
        // The mix always holds a page to report.
        EXPECT_EQ(r.exitCode, 3) << r.err;

        std::map<long long, std::vector<std::string>> written;
        long long last = 0;
        for (const std::string& text : splitLines(r.out)) {
            const Record record = parseRecord(text);
            ASSERT_GE(record.line, 1) << text;
            ASSERT_LE(record.line, site.size()) << text;
            // Not strictly greater: a line writes one record for each of its links.
            EXPECT_GE(record.line, last) << "out of list order: " << text;
            last = record.line;
            EXPECT_EQ(record.page, site.line(static_cast<int>(record.line)).page) << text;
            written[record.line].push_back(record.link);
        }

        // The lazy group ends at the first "): ", so m[2] is the address in the first parentheses
        // after the line number.
        const std::regex named(R"(^linktrawl: line (\d+) \((.*?)\): .+$)");
        std::map<int, int> reported;
        for (const std::string& text : splitLines(r.err)) {
            // Every line on stderr must start with the command's prefix, though only lines naming
            // a list line are counted.
            EXPECT_EQ(text.rfind("linktrawl: ", 0), 0u) << "not the command's own words: " << text;
            std::smatch m;
            if (!std::regex_match(text, m, named))
                continue;
            const int n = std::stoi(m[1]);
            ASSERT_GE(n, 1) << text;
            ASSERT_LE(n, site.size()) << text;
            EXPECT_EQ(m[2], site.line(n).address) << text;
            ++reported[n];
        }

        // A line never written or named reads as empty or 0 through the maps' operator[].
        for (int n = 1; n <= site.size(); ++n) {
            const auto& line = site.line(n);
            EXPECT_EQ(written[n], line.links) << describe(site, n) << served(site, n, started);
            EXPECT_LE(reported[n], 1) << describe(site, n) << " is named twice\n" << r.err;
            if (line.report == Report::Must) {
                EXPECT_EQ(reported[n], 1) << describe(site, n) << " is not reported\n" << r.err;
            } else if (line.report == Report::MustNot) {
                EXPECT_EQ(reported[n], 0) << describe(site, n) << " is reported\n" << r.err;
            }
            // Only where the site names a number does the count of GET requests for the page's
            // address get checked.
            if (line.gets) {
                EXPECT_EQ(site.gets(line.address), *line.gets) << describe(site, n);
            }
        }
    }
};

} // namespace

TEST_P(SimulatedSiteCommand, EveryLineGivesItsPagesLinksAndIsReportedWhenItsPageDeservesIt)
{
    const Plan& plan = GetParam();
    std::cout << "seed " << plan.seed << " (LT_SIM_SEED=" << plan.seed << " runs it alone)" << std::endl;
    RecordProperty("seed", std::to_string(plan.seed));
    // A new site, and so new servers, for each job count, so request counts and the 503 page's
    // turns start from nothing in each run.
    for (int jobs : plan.jobs) {
        SCOPED_TRACE("seed " + std::to_string(plan.seed) + ", --jobs " + std::to_string(jobs));
        // Servers of its own for every run: counts, and the 503 page's turns,
        // start again.
        SimulatedSite site(plan.seed, kPages);
        std::chrono::steady_clock::time_point started;
        const Outcome r = runSite(site, jobs, started);
        check(site, r, started);
    }
}

// Each instance is named after its seed.
INSTANTIATE_TEST_SUITE_P(Seeds, SimulatedSiteCommand, ::testing::ValuesIn(plans()),
                         [](const ::testing::TestParamInfo<Plan>& info) {
                             return "seed" + std::to_string(info.param.seed);
                         });

// Across the fixed plans every kind 0..kKinds-1 must appear, each plan must hold a page that must
// be reported, and one plan at least must end two renderers.
TEST(SimulatedSite, TheFixedSeedsHoldEveryKindAPageToReportAndSeveralEndedRenderers)
{
    std::set<Kind> met;
    int mostEnded = 0;
    for (const Plan& plan : kFixedPlans) {
        SimulatedSite site(plan.seed, kPages);
        bool mustReport = false;
        std::map<Kind, int> counts;
        for (int n = 1; n <= site.size(); ++n) {
            met.insert(site.kind(n));
            ++counts[site.kind(n)];
            mustReport = mustReport || site.line(n).report == Report::Must;
        }
        EXPECT_TRUE(mustReport) << "seed " << plan.seed;
        mostEnded = std::max(mostEnded, endedRenderers(site));
        std::cout << "seed " << plan.seed << ":";
        for (const auto& [kind, count] : counts)
            std::cout << " " << SimulatedSite::name(kind) << " " << count << ";";
        std::cout << std::endl;
    }
    for (int k = 0; k < SimulatedSite::kKinds; ++k)
        EXPECT_TRUE(met.count(static_cast<Kind>(k))) << SimulatedSite::name(static_cast<Kind>(k));
    EXPECT_GE(mostEnded, 2);
}

// The links of line n, with the servers' ports (chosen by the system) named.
std::vector<std::string> portlessLinks(SimulatedSite& site, int n)
{
    std::vector<std::string> links = site.line(n).links;
    for (std::string& link : links)
        for (const auto& [server, name] : {std::pair{&site.server(), ":SITE"}, std::pair{&site.otherServer(), ":OTHER"}}) {
            const std::string port = ":" + std::to_string(server->port());
            if (const auto at = link.find(port); at != std::string::npos)
                link.replace(at, port.size(), name);
        }
    return links;
}

// Same seed, different sizes: the first 20 lines match in kind, description and links. A different
// seed may match on some lines, but fewer than half.
TEST(SimulatedSite, PagesArePureFunctionsOfTheSeedAndTheirNumber)
{
    SimulatedSite a(7, 20);
    SimulatedSite b(7, 30);
    SimulatedSite c(8, 20);
    int same = 0;
    for (int n = 1; n <= 20; ++n) {
        EXPECT_EQ(a.kind(n), b.kind(n)) << n;
        EXPECT_EQ(a.line(n).about, b.line(n).about) << n;
        EXPECT_EQ(portlessLinks(a, n), portlessLinks(b, n)) << n;
        same += a.line(n).about == c.line(n).about && portlessLinks(a, n) == portlessLinks(c, n);
    }
    EXPECT_LT(same, 10) << "another seed makes another site";
}

class TwoEndedRenderersInOneSlot : public CommandFixture {};

// Two pages that hang in a row end the slot's renderer twice: the pages
// after them are still watched, and their data requests waited for.
TEST_F(TwoEndedRenderersInOneSlot, LeaveTheDataRequestsOfLaterPagesWaitedFor)
{
    const std::string add = "function add(h) { var a = document.createElement('a'); a.href = h; "
                            "a.textContent = h; document.body.appendChild(a); }";
    std::string list;
    std::vector<std::string> expected;
    // Pages 1, 2, 5 and 6 (n % 4 of 1 or 2) loop for ever, in pairs; pages 3, 4, 7 and 8 add a
    // link from data that comes 600 ms late.
    for (int n = 1; n <= 8; ++n) {
        const std::string k = std::to_string(n);
        const std::string page = "/p" + k + ".html";
        if (n % 4 == 1 || n % 4 == 2) {
            server.serveHtml(page, "<a href='/" + k + "/a'>a</a><script>for (;;) {}</script>");
        } else {
            HttpTestServer::Response data;
            data.contentType = "application/json";
            data.body = "[\"/" + k + "/fetched\"]";
            data.delayMs = 600;
            server.serve("/" + k + "/data.json", data);
            server.serveHtml(page, "<a href='/" + k + "/a'>a</a><script>" + add + "fetch('/" + k +
                                       "/data.json').then(function (r) { return r.json(); })"
                                       ".then(function (l) { l.forEach(add); });</script>");
            // Only the pages that finish add expected links: the static and the fetched one, in
            // that order.
            expected.insert(expected.end(), {"/" + k + "/a", "/" + k + "/fetched"});
        }
        list += server.url(page) + "\n";
    }
    dir.write("list.txt", list);

    QProcess p;
    // One job puts every page in the same slot, and the 2 s timeout ends each hanging page's
    // renderer.
    start(p, {"--jobs", "1", "--timeout", "2", "list.txt"});
    Outcome r = finish(p, 120000);
    // Status 3 follows the hanging pages, while the output still holds each finished page's
    // fetched link.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    std::string want;
    for (const std::string& path : expected)
        want += server.url(path) + "\n";
    EXPECT_EQ(r.out, want);
}
