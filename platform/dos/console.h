// The PC console of the emulated DOS runtime: direct text output and key
// input without echo, as the login prompt uses them.  It is the terminal
// the program was started from (its standard input and output as they were
// at start-up), so that closing standard input and output for the log
// does not take the console away.
#pragma once
#include <cstddef>

// Writes text on the console.
void DosConsoleWrite(const char *text, size_t length);
void DosConsolePrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Whether a key is waiting.
bool DosConsoleKeyReady();
// Waits for one key and returns it without echo; -1 when the console has
// no more input.
int DosConsoleReadKey();

// The console's input descriptor, to wait on it in the idle call; -1 when
// there is none.
int DosConsoleInputDescriptor();
