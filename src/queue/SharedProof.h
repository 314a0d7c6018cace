#pragma once
#include "parallel/RenderProof.h"

#include <string>
#include <vector>

namespace lt {

class QueueMember;

// The proof of which pages may be read over plain HTTP, shared by the
// processes of a queue run: what each learns from a page read both ways
// goes to the run's notes, and what the others learned is learned here as
// it comes (from the run's first note on), so a kind is proved once in a
// run, not once in each process. Both outlive it.
class SharedProof {
public:
    static constexpr const char* kNoteName = "proof";

    SharedProof(RenderProof& proof, QueueMember& member);
    ~SharedProof();

    // A note as it goes in the run, and back: "equal", "differ" or
    // "unstable", a tab, the address.
    static std::string noteOf(const std::string& address, ReadingsCompared compared);
    static bool parse(const std::string& note, std::string& address, ReadingsCompared& compared);

private:
    void learnTheirs(const std::vector<std::string>& notes);

    RenderProof& proof_;
    QueueMember& member_;
    bool theirs_ = false; // learning what another process learned
};

} // namespace lt
