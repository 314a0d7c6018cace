#pragma once
#include "parallel/AddressNotes.h"

namespace lt {

class QueueMember;

// What the processes of a queue run learn of the addresses their pages ask
// for data (which never answer, which serve data), shared through the run's
// notes: a process that joins late starts with what the others learnt.
// Both outlive it.
class SharedAddresses {
public:
    static constexpr const char* kNoteName = "addresses";

    SharedAddresses(AddressKnowledge& known, QueueMember& member);
    ~SharedAddresses();

    // Sends what this process learnt since the last call, when anything.
    void shareNews() { notes_.shareNews(); }

private:
    QueueMember& member_;
    AddressNotes notes_;
};

} // namespace lt
