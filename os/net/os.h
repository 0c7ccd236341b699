/* The server's diagnostics as the transport library expects to find them. */
#ifndef CORVANE_XTRANS_OS_H
#define CORVANE_XTRANS_OS_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

void ErrorF(const char *format, ...) __attribute__((format(printf, 1, 2)));
void VErrorF(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

#ifdef __cplusplus
}
#endif

#endif
