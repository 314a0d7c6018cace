/*
 * Ties AddressNotes to the run's notes named "addresses": its news goes out through share, and the
 * notes it hears go back into it.
 */
#include "queue/SharedAddresses.h"

#include "queue/QueueMember.h"

namespace lt {

SharedAddresses::SharedAddresses(AddressKnowledge& known, QueueMember& member)
    : member_(member), notes_(known, [this](std::string note) { member_.share(kNoteName, std::move(note)); })
{
    member_.listen(kNoteName, [this](std::vector<std::string> notes) { notes_.heard(notes); });
}

SharedAddresses::~SharedAddresses()
{
    // An empty handler stops calls into this object once it is gone.
    member_.listen(kNoteName, {});
}

} // namespace lt
