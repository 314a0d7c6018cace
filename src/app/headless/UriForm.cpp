/*
 * Gives the parsed URL's href when the address parses, else the text unchanged.
 */
#include "app/headless/UriForm.h"

#include "html/Url.h"

namespace lt {

std::string uriForm(std::string_view address)
{
    const Url url = Url::parse(address);
    return url.valid() ? url.href() : std::string(address);
}

} // namespace lt
