#pragma once
#include <string>

namespace lt {

// The --queue address: libpq's URI form, postgresql://user@host:port/db?…
// or postgres://…; anything else is refused (Error). The password comes
// from PGPASSWORD or ~/.pgpass only, as libpq reads them: an address that
// carries one would show it to every user of the machine in the process
// list, so it is refused (Error).
// Returns the address as given, checked.
std::string checkedQueueAddress(const std::string& address);

// The address for messages: without its query, whose options may be long.
std::string shownQueueAddress(const std::string& address);

} // namespace lt
