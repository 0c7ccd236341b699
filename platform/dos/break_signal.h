// The break key of the DOS runtime, on the host: SIGINT, SIGTERM and SIGHUP
// are caught so that they do not end the program; the wait loop takes the
// request and ends the server in order.
#pragma once

// Catches the break signals (idempotent).
void DosCatchBreak();
// True once after a break signal arrived.
bool DosTakeBreakRequest();
