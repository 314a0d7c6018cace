#pragma once
#include "parallel/AddressKnowledge.h"

#include <functional>
#include <string>
#include <vector>

namespace lt {

// What the processes of one shared run tell each other of the addresses
// their pages ask for data: what this one learns goes out as a note (the
// lines of AddressKnowledge), what the others learnt comes in and is known
// as if learnt here. The notes travel however the run shares (the queue's
// database); this class knows only their text.
class AddressNotes {
public:
    using Share = std::function<void(std::string note)>;

    AddressNotes(AddressKnowledge& known, Share share) : known_(known), share_(std::move(share))
    {
        known_.keepNews();
    }

    // Sends what this process learnt since the last call, when anything.
    void shareNews();
    // The others' notes as they come; one that cannot be read is passed over.
    void heard(const std::vector<std::string>& notes);

private:
    AddressKnowledge& known_;
    Share share_;
};

} // namespace lt
