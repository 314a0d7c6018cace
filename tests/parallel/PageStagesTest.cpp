// --stages: each stage runs from the one before it that came.
#include "parallel/PageStages.h"

#include <gtest/gtest.h>

using namespace lt;
using Stages = std::vector<std::pair<std::string, Ms>>;

TEST(PageStages, EachStageRunsFromTheLastOneThatCame)
{
    // The browser, its commit untold: the document runs until it was parsed.
    PageStages page{0, 20, 25, -1, 700, 900, 905, 906};
    EXPECT_EQ(page.durations(), (Stages{{"blank", 20}, {"turn", 5}, {"document", 675}, {"ready", 200},
                                        {"read", 5}, {"leave", 1}, {"total", 906}}));
    page.committed = 600;
    EXPECT_EQ(page.durations()[2], (std::pair<std::string, Ms>{"document", 575}));
    EXPECT_EQ(page.durations()[3], (std::pair<std::string, Ms>{"parse", 100}));
    // Over plain HTTP: no blank page, no document; the reading from the start.
    PageStages plain{0, -1, 3, -1, -1, -1, 40, 41};
    EXPECT_EQ(plain.durations(), (Stages{{"turn", 3}, {"read", 37}, {"leave", 1}, {"total", 41}}));
}
