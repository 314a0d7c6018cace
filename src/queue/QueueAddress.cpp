/*
 * Checks a --queue address before any connection is made. It must be in libpq's URI form, must
 * parse as libpq parses it, and must carry no password.
 */
#include "queue/QueueAddress.h"

#include "base/Error.h"

#include <libpq-fe.h>

#include <cstring>

namespace lt {

std::string checkedQueueAddress(const std::string& address)
{
    // rfind from position 0 tests only the prefix, so libpq's keyword form "host=x dbname=y" is
    // refused here.
    if (address.rfind("postgresql://", 0) != 0 && address.rfind("postgres://", 0) != 0)
        throw Error("--queue takes a PostgreSQL server's address, postgresql://user@host:port/database, not '"
                    + address.substr(0, 200) + "'");
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    if (!options) {
        std::string why = error ? error : "out of memory";
        PQfreemem(error);
        // Trailing newlines are dropped so the Error reads on one line.
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        throw Error("the queue address is not one PostgreSQL reads: " + why);
    }
    bool password = false;
    // An empty password value counts as none: only a non-empty val refuses the address.
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    PQconninfoFree(options);
    if (password)
        throw Error("the queue address holds a password: give it in PGPASSWORD or ~/.pgpass instead, "
                    "where other users of the machine cannot read it");
    return address;
}

std::string shownQueueAddress(const std::string& address) { return address.substr(0, address.find('?')); }

} // namespace lt
