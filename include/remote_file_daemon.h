// The remote-file daemon on TCP port 514 (rsh and rcp: copy, list, pwd, cd,
// rm, mv, lp), a state machine that the wait loop steps once per pass.
#pragma once

// One step of the daemon.
void PollRemoteFileDaemon();
// True while a transfer can go on without waiting for the peer, so that
// the wait loop does not sleep between its pieces.
bool RemoteFileDaemonHasWork();
