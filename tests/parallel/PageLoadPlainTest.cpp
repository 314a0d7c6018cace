// One slot's loads of pages read over plain HTTP, alone or beside the browser.
#include "PageLoadFixture.h"
#include "parallel/ReadingPolicy.h"

using namespace lt;
using namespace lt::test;

namespace {

// Builds an HTML answer for kAddress; the status is the failure's code when one is given, else
// 200, so an error page carries both its links and its status.
FetchAnswer plainPage(std::vector<std::string> links, std::optional<LoadFailure> failure = std::nullopt)
{
    FetchAnswer a;
    a.page = PlainPage{kAddress, std::move(links), {}};
    a.status = failure ? failure->code : 200;
    a.contentType = "text/html";
    a.failure = std::move(failure);
    return a;
}

// Unlike begin, beginAs builds a fresh readiness and load on each call, so settings changed since
// then take effect, and plainOnly gives a slot without a page.
struct PlainLoad : Load {
    // Takes the line for reading; starts it. The actions asked.
    void beginAs(Reading reading, bool plainOnly = false)
    {
        readiness = std::make_unique<PageReadiness>(settings.settleMs, ParallelSettings::kHoldMs);
        load = std::make_unique<PageLoad>(settings, *readiness, 0, plainOnly);
        load->take(kAddress, reading);
        ASSERT_TRUE(load->startable());
        load->start(now);
        fx = load->takeEffects();
    }
    // Tickets of the Fetch actions in the order they were asked.
    std::vector<std::uint64_t> fetches() const
    {
        std::vector<std::uint64_t> t;
        for (const SlotAction& a : fx.actions)
            if (a.kind == K::Fetch)
                t.push_back(a.ticket);
        return t;
    }
    // Delivers a fetch answer `after` ms later and keeps the effects it brings.
    void answer(std::uint64_t ticket, FetchAnswer a, Ms after = 5)
    {
        now += after;
        load->fetched(ticket, std::move(a), now);
        fx = load->takeEffects();
    }
};

} // namespace

TEST_F(PlainLoad, OverHttpAPageIsReadWithoutThePageAndWhatOnlyABrowserReadsGoesToIt)
{
    beginAs(Reading::Http);
    ASSERT_EQ(kinds(), (Kinds{K::Fetch}));
    // The fetch is given the whole timeout as its budget.
    EXPECT_EQ(fx.actions[0].budgetMs, settings.timeoutMs);
    answer(fetches()[0], plainPage({"http://x/1"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->via, Reading::Http);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1"}));
    EXPECT_EQ(fx.outcome->httpStatus, 200);
    EXPECT_EQ(fx.outcome->contentType, "text/html");
    EXPECT_TRUE(fx.actions.empty()); // no page to leave

    beginAs(Reading::Http);
    // An answer saying only a browser can read the page makes the line wait for a turn on a page,
    // and the reason is kept for the outcome.
    FetchAnswer refresh;
    refresh.kind = FetchAnswer::Kind::NeedsBrowser;
    refresh.whyBrowser = "it refreshes itself";
    answer(fetches()[0], refresh);
    ASSERT_TRUE(fx.waitsUntil);
    restart(now);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/2"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->via, Reading::Browser);
    EXPECT_EQ(fx.outcome->whyBrowser, "it refreshes itself");
    // A slot without a page gives such a line back to the search at once.
    beginAs(Reading::Http, true);
    // Here the line ends at once with toBrowser set, and the slot holds no line afterwards.
    answer(fetches()[0], refresh);
    ASSERT_TRUE(fx.outcome);
    EXPECT_TRUE(fx.outcome->toBrowser);
    EXPECT_EQ(fx.outcome->whyBrowser, "it refreshes itself");
    EXPECT_FALSE(load->hasLine());
}

TEST_F(PlainLoad, OverHttpFailuresAreTriedAgainAndErrorPagesReadWithTheirStatus)
{
    beginAs(Reading::Http);
    FetchAnswer refused;
    refused.kind = FetchAnswer::Kind::Failed;
    refused.failure = networkFailure(-102, "");
    // A failed fetch pauses and is tried again, as a failed page load is.
    answer(fetches()[0], refused);
    ASSERT_TRUE(fx.waitsUntil);
    now = *fx.waitsUntil;
    load->start(now);
    fx = load->takeEffects();
    // The retry returns a 404 page, which is delivered with its status and links and counts 2
    // tries.
    answer(fetches()[0], plainPage({"http://x/menu"}, httpStatusFailure(404)));
    expectDelivered();
    EXPECT_EQ(fx.outcome->httpStatus, 404);
    EXPECT_EQ(fx.outcome->tries, 2);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/menu"}));
    // An answer that never comes ends the line at its bound.
    beginAs(Reading::Http);
    // A fetch that is never answered gets the timeout plus kAnswerGraceMs before its line ends
    // with an error.
    runTo(now + settings.timeoutMs + PlainPhase::kAnswerGraceMs);
    ASSERT_TRUE(fx.outcome);
    EXPECT_TRUE(fx.outcome->error);
}

TEST_F(PlainLoad, ReadBothWaysThePlainReadingComesFirstAndAnotherBesideTheBrowsers)
{
    beginAs(Reading::Both);
    ASSERT_EQ(kinds(), (Kinds{K::Fetch}));
    FetchAnswer first = plainPage({"http://x/1"});
    first.runs = "a script";
    // A first answer that runs a script sends the line on to the browser as well.
    answer(fetches()[0], first);
    ASSERT_TRUE(fx.waitsUntil); // its turn, on a clean page
    load->start(now);
    fx = load->takeEffects();
    // The browser's load and a second fetch start together.
    ASSERT_EQ(kinds(), (Kinds{K::Navigate, K::Fetch}));
    const auto second = fetches()[0];
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    EXPECT_FALSE(fx.outcome); // the second plain reading is still to come
    answer(second, plainPage({"http://x/1", "http://x/ad-7"}));
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->via, Reading::Both);
    EXPECT_EQ(fx.outcome->tries, 1);
    ASSERT_TRUE(fx.outcome->plain);
    // The second plain reading found a link the first lacked, so the plain readings count as
    // unstable; the first ran a script, so they are not marked as running nothing.
    EXPECT_TRUE(fx.outcome->plainUnstable);
    EXPECT_FALSE(fx.outcome->plainRunsNothing);
    EXPECT_EQ(fx.outcome->httpStatus, 200); // the engine does not tell it
    EXPECT_EQ(fx.outcome->contentType, "text/html");
    EXPECT_FALSE(load->hasLine());
}

TEST_F(PlainLoad, APageWhoseHtmlCanRunNothingIsReadOverHttpAloneOrWhenTheBrowserCouldNot)
{
    beginAs(Reading::Proof);
    // Proof HTML that runs nothing needs no browser: it is delivered over HTTP with that reason.
    answer(fetches()[0], plainPage({"http://x/1"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->via, Reading::Http);
    EXPECT_EQ(fx.outcome->whyHttp, ReadingPolicy::kRunsNothing);
    // One that runs what its site proved is read as proved pages are.
    beginAs(Reading::Proof);
    // The route sees each fetched answer; returning Http for the proved fingerprint sends the line
    // straight to delivery.
    load->setRunsRoute([](const std::string&, Reading, const FetchAnswer& a) {
        return a.runsFingerprint == "proved" ? Reading::Http : Reading::Proof;
    });
    FetchAnswer scripted = plainPage({"http://x/2"});
    scripted.runs = "a script";
    scripted.runsFingerprint = "proved";
    answer(fetches()[0], scripted);
    expectDelivered();
    EXPECT_EQ(fx.outcome->via, Reading::Http);

    // A check reads it both ways; a renderer past its memory then leaves
    // the plain reading as the output.
    settings.render = ParallelSettings::Render::Auto;
    // settings.render is set before beginAs, so the new load is built with it.
    beginAs(Reading::Both);
    answer(fetches()[0], plainPage({"http://x/big"}));
    load->start(now);
    fx = load->takeEffects();
    // When the browser side goes over memory, the plain reading already fetched becomes the
    // output, with a reason saying the browser could not read it.
    load->overMemory(now + 100);
    fx = load->takeEffects();
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->via, Reading::Http);
    EXPECT_EQ(fx.outcome->links, std::vector<std::string>{"http://x/big"});
    EXPECT_NE(fx.outcome->whyHttp.find("could not read it"), std::string::npos);
}
