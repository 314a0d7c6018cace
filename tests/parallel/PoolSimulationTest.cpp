// The pool simulation (PoolSimulation.h) over many seeds, at several numbers
// of slots.
//
// LT_SEED=n runs only seed n; LT_SEEDS=n runs seeds 1..n (300 by default).
#include "PoolSimulation.h"

#include <gtest/gtest.h>

#include <cstdlib>

using lt::test::sim::Simulation;

namespace {

std::vector<std::uint64_t> seeds()
{
    if (const char* one = std::getenv("LT_SEED"))
        return {std::strtoull(one, nullptr, 10)};
    std::uint64_t n = 300;
    if (const char* many = std::getenv("LT_SEEDS"))
        n = std::strtoull(many, nullptr, 10);
    std::vector<std::uint64_t> all;
    for (std::uint64_t s = 1; s <= n; ++s)
        all.push_back(s);
    return all;
}

class PoolSimulation : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(PoolSimulation, EveryLineEndsOnceInOrderAsItsPageBehaves)
{
    const int jobs = GetParam();
    int failed = 0;
    std::size_t lines = 0;
    for (const std::uint64_t seed : seeds()) {
        Simulation sim(seed, jobs);
        lines += sim.lines();
        const std::string faults = sim.run();
        if (!faults.empty()) {
            ADD_FAILURE() << faults;
            if (++failed >= 3)
                break;
        }
    }
    RecordProperty("lines", static_cast<int>(lines));
}

// A renderer that ends while the Retry-After of a 429 or 503 is asked has its
// line loaded again at once, before the pause the failure calls for.
TEST_P(PoolSimulation, ARendererEndingWhileTheRetryAfterIsAskedKeepsThePause)
{
    int failed = 0;
    for (const std::uint64_t seed : seeds()) {
        Simulation sim(seed, GetParam(), true);
        const std::string faults = sim.run();
        if (!faults.empty()) {
            ADD_FAILURE() << faults;
            if (++failed >= 3)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PoolSimulation, ::testing::Values(1, 2, 8, 16),
                         [](const ::testing::TestParamInfo<int>& info) { return "jobs" + std::to_string(info.param); });
