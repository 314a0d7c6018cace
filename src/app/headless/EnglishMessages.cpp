/*
 * Maps the search controller's window messages to English ones by exact match, and lowers a
 * sentence's first letter for use as a clause.
 */
#include "app/headless/EnglishMessages.h"

#include "search/SearchMessages.h"

#include <utility>

namespace lt {

std::string inEnglish(const std::string& windowText)
{
    static const std::pair<const char*, const char*> kTexts[] = {
        {msg::kNoListChosen, "no address list file was given"},
        {msg::kNotConnected, "this machine is not connected to a network: its only address is 127.0.0.1"},
        {msg::kNoSavedSearch, "there is no saved search to continue: none was saved in this folder"},
        {msg::kListMissing, "the address list file of the saved search is not there any more"},
        {msg::kProgressSaved, "the position of the search is saved"},
        {msg::kCleaning, "emptying the browser's history and cache..."},
        {msg::kSearching, "searching..."},
        {msg::kStartingContinue, "starting..."},
        {msg::kContinuing, "continuing..."},
        {msg::kContinueCancelled, "not continued"},
        {msg::kListUsedUp, "the address list is searched to its end"},
        {msg::kStopping, "stopping..."},
        {msg::kFinished, "the search has ended"},
    };
    // Only a whole-text match is translated; a message with anything added stays as it is.
    for (const auto& [window, english] : kTexts)
        if (windowText == window)
            return english;
    return windowText;
}

std::string asClause(std::string text)
{
    // "The page's" becomes "the page's"; "HTTP" stays because its second letter is a capital, and
    // one-letter texts stay too.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace lt
