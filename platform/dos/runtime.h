// The DOS runtime stand-in: process exit with exit hooks, the process number.
// Files, environment, clock and console live in their own headers beside
// this one.
#pragma once

// Runs the exit hooks (last registered first) and ends the process.
[[noreturn]] void DosExit(int status);
// Registers a procedure run at exit, like the runtime's atexit.
void DosAtExit(void (*hook)());
int DosProcessId();
