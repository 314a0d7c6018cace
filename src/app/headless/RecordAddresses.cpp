#include "app/headless/RecordAddresses.h"

#include "app/headless/UriForm.h"
#include "search/engine/AddressForm.h"
#include "search/engine/PageLinks.h"

namespace lt {

void showRecordAddresses(LineRecord& record, bool uris)
{
    const bool found = record.depth && *record.depth > 0;
    if (uris) {
        if (found) {
            record.address = uriForm(record.address);
        } else if (const QUrl url = urlForAddress(record.address); url != QUrl(QStringLiteral("about:blank"))) {
            // A line of the list as the engine loads it.
            record.address = uriForm(url.toEncoded().toStdString());
        }
        if (record.link)
            record.link = uriForm(*record.link);
        if (record.final)
            record.final = uriForm(*record.final);
    } else if (found) {
        record.address = addressBarForm(record.address);
        if (record.link)
            record.link = addressBarForm(*record.link);
    }
}

} // namespace lt
