// The photoflo life cycle shared by every request that starts, feeds or
// stops a run: finding a flo by photospace and ID, starting a run,
// finishing it (shut-down, concludes, errors, PhotofloDone, and an
// immediate flo freed) and stopping one from outside.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

struct ClientRecord;

// Photospace 0 names a stored photoflo, any other an immediate one in it.
Photoflo *XieLookupFlo(uint32_t spaceId, uint32_t floId);
// The immediate flo with that ID in the photospace (null when none) and
// the photospace (null when there is none).
Photoflo *XieLookupImmediateFlo(uint32_t spaceId, uint32_t floId, Photospace **space);

// Each returns 0 (Success) for the handler.  A run that waits for client
// data, or that goes on from the work queue, leaves the flo active.
int XieExecuteFlo(ClientRecord *client, Photoflo *flo);
// Shut-down always comes first (it does nothing the second time), so that
// no conclude runs on data a reset still holds.
int XieFinishFlo(Photoflo *flo);
void XieFreeImmediateFlo(Photoflo *flo);
// A run stopped from outside: marked aborted, shut down and finished.
// Quiet: no PhotofloDone and no flo error (destruction, a client gone).
void XieAbortFlo(Photoflo *flo, ClientRecord *requester, bool quiet);
