// Diagnostics: error lines and audit lines to standard error (the log once
// the configuration reader has redirected it) and the fatal-error path.
#pragma once
#include <cstdarg>

extern bool CoreDumpOnFatal;
extern const char *AuditProgramName;

void PrintError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void VPrintError(const char *format, va_list args);
void WriteAuditLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FatalServerError(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void DieAfterFatalError();
void RequestServerTerminate();
// Sets the program name used in audit lines from argv[0].
void SetAuditProgramName(const char *argv0);
