/*
 * Names each Reading: Proof shares "both", and a value outside the enum gets "browser".
 */
#include "parallel/PageSlots.h"

namespace lt {

const char* readingName(Reading reading)
{
    switch (reading) {
    case Reading::Browser:
        return "browser";
    case Reading::Http:
        return "http";
    case Reading::Both:
    case Reading::Proof:
        return "both";
    }
    return "browser";
}

} // namespace lt
