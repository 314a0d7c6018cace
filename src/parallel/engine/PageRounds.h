#pragma once
#include "parallel/PageLoad.h"
#include "search/engine/PageLinks.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVariant;
class QWebEnginePage;

namespace lt {

class HarvestPage;

// The rounds of --scroll and --click on the engine, each one script in the
// isolated world the links are read from, out of the page's reach.
// A round scrolls the document and the boxes that scroll on their own and
// hold most of the page to their ends, a client height at a time with a
// frame or two for the page after each step (a virtualized list renders the
// rows in view), then presses the first visible element of each selector
// (in the page's document).
// From the first round on, an observer notes every link added to the
// document, so links that a virtualized list removes again still count.
struct RoundOrder {
    bool scroll = false;
    std::vector<std::string> selectors;
    // The time the scrolling may take; pressing comes after it.
    Ms budgetMs = 0;
    // The texts of the links are noted too.
    bool anchorTexts = false;
    // The frames of the page's own origin, at any depth, are scrolled and
    // noted too, each after the document that holds it.
    bool frames = false;
};

// Starts the round; it goes on in the page after the script returns.
void startRound(QWebEnginePage& page, const RoundOrder& order);

// Asks whether the round is done: answer gets nothing while it goes on, or
// its moves (gone when the document it ran in was left).
void pollRound(QWebEnginePage& page, std::function<void(std::optional<RoundMoves>)> answer);

// Reads the links noted since the first round, then the document's as a
// snapshot has them, and the height the page scrolls through.
void requestLinksSince(QWebEnginePage& page, const SnapshotOptions& options,
                       std::function<void(const QVariant&)> answer);

// The reading in an answer to requestLinksSince; raises lt::Error when the
// document has no links to read.
ReadResult linksSinceFromAnswer(const HarvestPage& page, const QVariant& answer, const SnapshotOptions& options);

} // namespace lt
