// The DOS runtime stand-in: process exit with exit hooks, the process number.
// Files, environment, clock and console live in their own headers beside
// this one.
#pragma once

// Runs the exit hooks (last registered first) and ends the process.
[[noreturn]] void DosExit(int status);
// Registers a procedure run at exit, like the runtime's atexit.
void DosAtExit(void (*hook)());
int DosProcessId();
// The program's own path, as the DOS runtime gives it in argv[0]: with its
// directory even when the program was started through the search path.
const char *DosProgramPath(const char *argv0);
