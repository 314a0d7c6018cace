#include "queue/SharedProof.h"

#include "queue/QueueMember.h"

namespace lt {

namespace {

constexpr const char* kNames[] = {"equal", "differ", "unstable"};

} // namespace

SharedProof::SharedProof(RenderProof& proof, QueueMember& member) : proof_(proof), member_(member)
{
    proof_.setLearned([this](const std::string& address, ReadingsCompared compared) {
        if (!theirs_)
            member_.share(kNoteName, noteOf(address, compared));
    });
    member_.listen(kNoteName, [this](std::vector<std::string> notes) { learnTheirs(notes); });
}

SharedProof::~SharedProof()
{
    proof_.setLearned({});
    member_.listen(kNoteName, {});
}

std::string SharedProof::noteOf(const std::string& address, ReadingsCompared compared)
{
    return std::string(kNames[static_cast<int>(compared)]) + "\t" + address;
}

bool SharedProof::parse(const std::string& note, std::string& address, ReadingsCompared& compared)
{
    const std::size_t tab = note.find('\t');
    for (int i = 0; i < 3; ++i)
        if (note.compare(0, tab, kNames[i]) == 0) {
            compared = static_cast<ReadingsCompared>(i);
            address = note.substr(tab + 1);
            return tab != std::string::npos;
        }
    return false;
}

void SharedProof::learnTheirs(const std::vector<std::string>& notes)
{
    theirs_ = true;
    std::string address;
    ReadingsCompared compared = ReadingsCompared::Equal;
    for (const std::string& note : notes)
        if (parse(note, address, compared))
            proof_.learn(address, compared);
    theirs_ = false;
}

} // namespace lt
