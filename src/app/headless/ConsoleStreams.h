#pragma once
#include <cstdio>

namespace lt {

// The command's own standard output and standard error, apart from the
// engine's. The engine's processes (its zygotes and every renderer forked
// from them) write on the standard output and error they inherit: V8's
// "Last few GCs" when a script runs out of memory, Chromium's log lines.
// They would stand among the links and the command's messages. So once the
// streams are separated, the process's descriptors 1 and 2, which every
// engine process inherits, lead into a pipe that is drained: into the
// command's standard error with passEngineErrors (--verbose), else into
// nothing. The command writes on its own copies of both, which no engine
// process inherits.
class ConsoleStreams {
public:
    // Before the engine starts; later calls change nothing.
    static void separate(bool passEngineErrors);
    // Where the command writes its output, and its messages.
    static int out();
    static int errDescriptor();
    static std::FILE* err();
    // Whether V8 said, in the engine's output, that the scripts of process
    // pid ran out of memory.
    static bool ranOutOfMemory(long pid);
};

} // namespace lt
