#pragma once
#include "search/LostPage.h"

#include <string>

namespace lt {

// How a renderer was lost.
enum class RendererLoss {
    Hung,       // it did not answer in time, and was ended
    Ended,      // another program ended it, or it ended by itself
    Crashed,    // it crashed
    OverMemory, // it held more memory than a page may, and was ended
};

// Where a slot's line stands when its renderer is lost.
enum class LineStage {
    Away,       // no line, or it waits for its turn or pauses: not in the renderer
    InRenderer, // the line's page is loading or being read there
    Asking,     // its load failed with a status that may pass, whose page
                // is asked for its Retry-After: its retry is decided
};

struct FaultVerdict {
    enum class Kind {
        NoOne,     // no line is at fault
        LoadAgain, // the line loads again from the start
        Report,    // the line is given up, for reason
        Pause,     // the line pauses before its retry, as its failure asked
    };
    Kind kind = Kind::NoOne;
    std::string reason;
};

// Which page is at fault when a renderer is lost. Every page in flight has
// a renderer of its own, and a slot leaves each page for a blank one before
// it loads the next: a renderer runs only the page of its slot's line, and
// nothing of another line. So the line in the renderer is at fault, and no
// other: at once for a hang, a crash or too much memory (doing it again
// would only cost the wait or the memory again), and for an end at the
// second one, since the first may have come from outside (the
// out-of-memory killer, a kill). A line not in the renderer (read already,
// paused, not started) is at no fault. A line whose error page was being
// asked for its Retry-After loses only that answer: it pauses before its
// retry as it would have without one. endedBefore: how often its renderer
// ended under this line already.
FaultVerdict faultOf(RendererLoss loss, LineStage stage, int endedBefore, int linkWaitMs, int memoryMiB);

} // namespace lt
