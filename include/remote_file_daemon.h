// The remote-file daemon on TCP port 514 (rsh and rcp: copy, list, pwd, cd,
// rm, mv, lp), a state machine that the wait loop steps once per pass.
#pragma once

#include <cstdint>

// One step of the daemon.
void PollRemoteFileDaemon();
// How long the wait loop may sleep before the daemon's next step: 0 while
// it can go on without waiting for the peer (a file or a listing being
// sent), the time until a peer waiting for a session can have one, or
// NoDaemonWaitLimit when only the peers' bytes can move it on.
constexpr uint32_t NoDaemonWaitLimit = UINT32_MAX;
uint32_t RemoteFileDaemonWaitLimit();
