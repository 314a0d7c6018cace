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

    // What one page read both ways showed, as RenderProof::learn takes it.
    struct Note {
        std::string address;
        ReadingsCompared compared = ReadingsCompared::Equal;
        bool runsNothing = false;
        std::string fingerprint;
        std::string code;
    };
    // A note as it goes in the run, and back: "equal", "differ" or
    // "unstable", whether its HTML could run nothing (0 or 1), what it runs
    // and its code (hex), the address; separated by tabs, the address last.
    static std::string noteOf(const Note& note);
    static bool parse(const std::string& text, Note& note);

private:
    void learnTheirs(const std::vector<std::string>& notes);

    RenderProof& proof_;
    QueueMember& member_;
    bool theirs_ = false; // learning what another process learned
};

} // namespace lt
