// The DOS runtime stand-in: process exit with exit hooks, the process number,
// the signal routine and abort.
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

// The runtime's signal routine: the handler for a signal number, or one of
// the dispositions below.  DOS delivers none of these signals, so like the
// DOS runtime it registers nothing; it answers the default disposition.
using DosSignalHandler = void (*)(int number);
inline const DosSignalHandler DosSignalDefault = nullptr;
inline const DosSignalHandler DosSignalAbort = reinterpret_cast<DosSignalHandler>(-2);
DosSignalHandler DosSignal(int number, DosSignalHandler handler);
// Ends the program at once, with no exit hooks.
[[noreturn]] void DosAbort();
