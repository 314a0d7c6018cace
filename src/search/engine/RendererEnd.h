#pragma once

class QWebEnginePage;

namespace lt {

// Ends the renderer of page at once. A renderer whose script never returns
// cannot be asked to stop, and one that holds too much memory must not be
// given the time: it is killed, and the engine then tells the page
// (renderProcessTerminated); the page's next navigation starts a fresh one.
// False when the page has no renderer now.
bool endRenderer(QWebEnginePage& page);

} // namespace lt
