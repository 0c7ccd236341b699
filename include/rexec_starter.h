// The rexec session starter: after the console login of -rexec it asks the
// named host (TCP port 512) to run the Network section's command, and
// copies what the command prints into the log.
#pragma once
#include <cstddef>

constexpr size_t RexecRequestSize = 2048;

// One step (nothing once the starter has finished or failed).
void PollRexecStart();
// Whether the next step can go on at once (bytes already received wait to
// be read, or the open is still to be made): the wait loop must not sleep.
bool RexecStartHasWork();
// Whether the request for this command and the typed user name and
// password fits in its 2048 bytes.
bool RexecRequestFits(const char *command);
