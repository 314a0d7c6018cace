#include "app/headless/SecretArguments.h"

#include <cstring>
#include <string_view>

namespace lt {

namespace {

void blank(char* from, char* to)
{
    for (char* c = from; c < to; ++c)
        *c = '*';
}

// The password of a proxy's address: between the ':' of its user
// information and the '@'.
void hidePassword(char* url)
{
    char* rest = std::strstr(url, "://");
    rest = rest ? rest + 3 : url;
    char* end = rest + std::strcspn(rest, "/?#");
    char* at = nullptr;
    for (char* c = rest; c < end; ++c)
        if (*c == '@')
            at = c;
    if (!at)
        return;
    char* colon = static_cast<char*>(std::memchr(rest, ':', static_cast<std::size_t>(at - rest)));
    if (colon)
        blank(colon + 1, at);
}

// The value of a header, "Name: value": everything after its ':'. A file
// of headers (@FILE) holds nothing secret itself.
void hideHeaderValue(char* header)
{
    if (header[0] == '@')
        return;
    char* colon = std::strchr(header, ':');
    if (!colon)
        return;
    char* value = colon + 1;
    while (*value == ' ' || *value == '\t')
        ++value;
    blank(value, value + std::strlen(value));
}

} // namespace

void hideSecretArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") // what follows is a file name
            return;
        const bool proxy = a == "--proxy" || a == "-x";
        const bool header = a == "--header" || a == "-H";
        if ((proxy || header) && i + 1 < argc) {
            ++i;
            (proxy ? hidePassword : hideHeaderValue)(argv[i]);
        } else if (a.rfind("--proxy=", 0) == 0) {
            hidePassword(argv[i] + 8);
        } else if (a.rfind("--header=", 0) == 0) {
            hideHeaderValue(argv[i] + 9);
        }
    }
}

} // namespace lt
