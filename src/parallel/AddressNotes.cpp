#include "parallel/AddressNotes.h"

#include "base/Error.h"

namespace lt {

void AddressNotes::shareNews()
{
    const std::vector<AddressKnowledge::Entry> news = known_.takeNews();
    if (!news.empty())
        share_(AddressKnowledge::linesOf(news));
}

void AddressNotes::heard(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) {
        try {
            known_.learnLines(note);
        } catch (const Error&) {
            // A later version's note: what it teaches is learnt here again.
        }
    }
}

} // namespace lt
