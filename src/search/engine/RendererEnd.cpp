/*
 * Kills the page's renderer process with SIGKILL; false when the engine gives no process id or the
 * kill fails.
 */
#include "search/engine/RendererEnd.h"

#include <QWebEnginePage>
#include <csignal>
#include <sys/types.h>

namespace lt {

bool endRenderer(QWebEnginePage& page)
{
    const qint64 pid = page.renderProcessPid();
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace lt
