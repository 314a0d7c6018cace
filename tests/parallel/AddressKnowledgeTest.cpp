// What a run learns of the addresses its pages ask for data, kept and shared.
#include "base/Error.h"
#include "parallel/AddressKnowledge.h"
#include "parallel/AddressNotes.h"

#include <gtest/gtest.h>

using lt::AddressKnowledge;
using lt::AddressNotes;
using Kind = AddressKnowledge::Kind;

TEST(AddressKnowledge, AnAnswerInTimeOutweighsAndTheLeastLatelyMetGoesPastTheBound)
{
    AddressKnowledge k(3);
    k.keepNews();
    k.learn({"http://a.example/poll", Kind::StaysOpen});
    k.learn({"http://a.example/poll", Kind::ServesData});
    k.learn({"http://a.example/poll", Kind::StaysOpen}, false);
    EXPECT_TRUE(k.servesData("http://a.example/poll"));
    k.learn({"http://b.example/px", Kind::StaysOpen}, false);
    k.learn({"http://c.example/api", Kind::ServesData});
    EXPECT_TRUE(k.staysOpen("http://b.example/px")); // met again: a.example goes next
    k.learn({"http://d.example/api", Kind::ServesData});
    EXPECT_EQ(k.size(), 3u);
    EXPECT_FALSE(k.kindOf("http://a.example/poll"));
    // What others told is no news of this run's; news not taken stop at the bound.
    EXPECT_EQ(k.takeNews(), (std::vector<AddressKnowledge::Entry>{{"http://a.example/poll", Kind::StaysOpen},
                                                                  {"http://a.example/poll", Kind::ServesData},
                                                                  {"http://c.example/api", Kind::ServesData}}));
    EXPECT_TRUE(k.takeNews().empty());

    AddressKnowledge again(3);
    again.load(k.save());
    EXPECT_EQ(again.save(), k.save());
    EXPECT_TRUE(again.takeNews().empty());
    EXPECT_THROW(again.load("linktrawl addresses 1\nopen\thttp://x.example/\n"), lt::Error);
    EXPECT_THROW(again.load("something else\n"), lt::Error);
}

TEST(AddressKnowledge, TheProcessesOfASharedRunLearnWhatEachLearns)
{
    AddressKnowledge one, two;
    std::vector<std::string> wire;
    AddressNotes a(one, [&](std::string note) { wire.push_back(std::move(note)); });
    AddressNotes b(two, [&](std::string note) { wire.push_back(std::move(note)); });
    a.shareNews();
    EXPECT_TRUE(wire.empty());
    one.learn({"http://a.example/poll", Kind::StaysOpen});
    a.shareNews();
    b.heard(wire);
    EXPECT_TRUE(two.staysOpen("http://a.example/poll"));
    // What it heard is no news of its own to tell again; a note it cannot
    // read is passed over.
    wire.clear();
    b.shareNews();
    EXPECT_TRUE(wire.empty());
    b.heard({"later-kind\thttp://x.example/\n"});
    EXPECT_EQ(two.size(), 1u);
}
