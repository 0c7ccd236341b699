// The remote-file daemon on TCP port 514 (rsh and rcp: copy, list, pwd, cd,
// rm, mv, lp), a state machine that the wait loop steps once per pass.
#pragma once

// One step of the daemon.
void PollRemoteFileDaemon();
// True while the daemon can go on without waiting for the peer (a file or
// a listing being sent), so that the wait loop does not sleep between its
// steps.
bool RemoteFileDaemonHasWork();
