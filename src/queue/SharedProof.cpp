/*
 * Links a RenderProof to the run's notes named "proof". Each thing the proof learns is sent as a
 * tab-separated note, and notes from other processes are parsed and fed to RenderProof::learn.
 * theirs_ is set while they are fed in, so the learned callback does not send them back out. The
 * destructor clears both callbacks.
 */
#include "queue/SharedProof.h"

#include "queue/QueueMember.h"

#include <algorithm>
#include <iterator>

namespace lt {

namespace {

// Indexed by ReadingsCompared's value: noteOf takes the name at that index, and parse turns a
// name's position back into the value.
const std::string kNames[] = {"equal", "differ", "unstable"};

} // namespace

SharedProof::SharedProof(RenderProof& proof, QueueMember& member) : proof_(proof), member_(member)
{
    proof_.setLearned([this](const std::string& address, ReadingsCompared compared, bool runsNothing,
                             const std::string& fingerprint, const std::string& code) {
        if (!theirs_)
            member_.share(kNoteName, noteOf(Note{address, compared, runsNothing, fingerprint, code}));
    });
    member_.listen(kNoteName, [this](std::vector<std::string> notes) { learnTheirs(notes); });
}

SharedProof::~SharedProof()
{
    proof_.setLearned({});
    member_.listen(kNoteName, {});
}

std::string SharedProof::noteOf(const Note& note)
{
    return std::string(kNames[static_cast<int>(note.compared)]) + "\t" + (note.runsNothing ? "1" : "0") + "\t"
           + note.fingerprint + "\t" + note.code + "\t" + note.address;
}

bool SharedProof::parse(const std::string& text, Note& note)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Only the first four tabs split fields; the address is the rest, so a tab inside it stays.
    for (int i = 0; i < 4; ++i) {
        const std::size_t tab = text.find('\t', from);
        if (tab == std::string::npos)
            return false;
        fields.push_back(text.substr(from, tab - from));
        from = tab + 1;
    }
    const auto kind = std::find(std::begin(kNames), std::end(kNames), fields[0]);
    // Any name outside kNames, or a flag other than "0" or "1", rejects the note.
    if (kind == std::end(kNames) || (fields[1] != "0" && fields[1] != "1"))
        return false;
    note = Note{text.substr(from), static_cast<ReadingsCompared>(kind - std::begin(kNames)), fields[1] == "1",
                fields[2], fields[3]};
    return true;
}

void SharedProof::learnTheirs(const std::vector<std::string>& notes)
{
    theirs_ = true;
    Note note;
    for (const std::string& text : notes)
        if (parse(text, note))
            proof_.learn(note.address, note.compared, {}, note.runsNothing, note.fingerprint, note.code);
    theirs_ = false;
}

} // namespace lt
