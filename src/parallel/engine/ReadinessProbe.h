#pragma once
#include "parallel/PageReadiness.h"

#include <functional>
#include <optional>

class QVariant;
class QWebEnginePage;

namespace lt {

// How a pool page is watched while it loads: a script in the page's own
// world notes each fetch(), XMLHttpRequest and fetch body read as it goes
// out and as it answers (as performance marks, the one record both worlds
// share), and keeps the timers and animation frames the page sets (told
// through an event on the document); one in the isolated world notes the
// scripts the document loads, its DOMContentLoaded and every change of its
// links. A probe reads both.

// Puts both scripts on the page, for every document it will show; with
// frames, in its frames' documents too.
void installReadinessWatch(QWebEnginePage& page, bool frames);

// Starts the probe; answer gets its result on the page's thread, later,
// unless the renderer never answers. With frames, the frames of the
// document's origin hold the page as its document does (the watch must
// have been installed with frames).
void requestProbe(QWebEnginePage& page, bool frames, std::function<void(const ProbeAnswer&)> answer);

// The probe in a script answer (Earlier when it makes no sense).
ProbeAnswer probeFromAnswer(const QVariant& answer);

} // namespace lt
