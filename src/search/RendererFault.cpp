/*
 * Turns the loss of a page's renderer into a verdict for its line: the default one unless the line
 * was in the renderer, otherwise a message to report, or one more load for an ended renderer when
 * endedBefore is 0.
 */
#include "search/RendererFault.h"

namespace lt {

std::string noAnswerWithin(int waitMs)
{
    const int seconds = waitMs / 1000;
    return "The page did not answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds")
        + "; its links cannot be read";
}

std::string tooMuchMemory(int limitMiB)
{
    return "The page took more memory than a page may have (" + std::to_string(limitMiB)
        + " MiB; --max-page-memory raises it); its links cannot be read";
}

FaultVerdict faultOf(RendererLoss loss, LineStage stage, int endedBefore, int linkWaitMs, int memoryMiB)
{
    // Any stage but InRenderer gives the default verdict, whatever the loss.
    if (stage != LineStage::InRenderer)
        return {};
    switch (loss) {
    case RendererLoss::Hung:
        return {FaultVerdict::Kind::Report, noAnswerWithin(linkWaitMs)};
    case RendererLoss::Crashed:
        return {FaultVerdict::Kind::Report, kRendererCrashed};
    case RendererLoss::OverMemory:
        return {FaultVerdict::Kind::Report, tooMuchMemory(memoryMiB)};
    case RendererLoss::Ended:
        // The first Ended loss asks for the page to be loaded again; from then on an end is
        // reported.
        if (endedBefore == 0)
            return {FaultVerdict::Kind::LoadAgain, {}};
        return {FaultVerdict::Kind::Report, kRendererEnded};
    }
    return {};
}

} // namespace lt
