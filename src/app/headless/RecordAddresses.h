#pragma once
#include "search/LineRecord.h"

namespace lt {

// The addresses of a line's record in the form the run writes: as the
// address bar shows them, or as URIs (--uri). A page a crawl found is named
// by its normalized address, which the crawl keeps in a URI's form.
void showRecordAddresses(LineRecord& record, bool uris);

} // namespace lt
