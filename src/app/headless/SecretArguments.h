#pragma once

namespace lt {

// Overwrites, in the process's own argument memory, the secrets the command
// line carries: the password of --proxy USER:PASSWORD@HOST and the values
// of --header, as curl does. Once they are read, /proc/PID/cmdline and ps
// show '*' in their place to every user of the machine.
void hideSecretArguments(int argc, char** argv);

} // namespace lt
