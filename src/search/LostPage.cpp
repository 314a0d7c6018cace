/*
 * Builds the lost-page messages whose wording holds a number: a wait in milliseconds, a memory
 * limit in MiB.
 */
#include "search/LostPage.h"

namespace lt {

std::string noAnswerWithin(int waitMs)
{
    // Rounded down to whole seconds: 1999 ms says "1 second", 500 ms "0 seconds".
    const int seconds = waitMs / 1000;
    return "The page did not answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds")
        + "; its links cannot be read";
}

std::string tooMuchMemory(int limitMiB)
{
    return "The page took more memory than a page may have (" + std::to_string(limitMiB)
        + " MiB; --max-page-memory raises it); its links cannot be read";
}

} // namespace lt
