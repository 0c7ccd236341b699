// Redirection of the program's diagnostics to a log file once the
// configuration file is open.
#pragma once

// Detaches standard input and output (they stay open on the null device, so
// later files and sockets never land on descriptors 0 and 1), creates the log
// file (the null device when that fails) and points standard error at it,
// line-buffered.  Returns false when neither could be opened; standard error
// then stays where it was.
bool DosRedirectDiagnostics(const char *logPath);
