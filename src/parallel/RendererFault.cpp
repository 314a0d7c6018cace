/*
 * Turns the loss of a slot's renderer into a verdict on that slot's line. The line's stage decides
 * whether the line is at fault at all, and the kind of loss then picks the reason or a second
 * load.
 */
#include "parallel/RendererFault.h"

namespace lt {

FaultVerdict faultOf(RendererLoss loss, LineStage stage, int endedBefore, int linkWaitMs, int memoryMiB)
{
    if (stage == LineStage::Asking)
        return {FaultVerdict::Kind::Pause, {}};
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
        // Only the first end under this line loads it again. With endedBefore 1, this end is the
        // second one and is reported.
        if (endedBefore == 0)
            return {FaultVerdict::Kind::LoadAgain, {}};
        return {FaultVerdict::Kind::Report, kRendererEnded};
    }
    return {};
}

} // namespace lt
