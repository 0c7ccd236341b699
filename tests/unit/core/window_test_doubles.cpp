// Weak stand-ins for the dispatcher's and the byte swapper's services that
// the window and property handlers call; real definitions, when linked,
// take precedence.  The window tests use clients of the server's byte order.
#include <gtest/gtest.h>

#include "client.h"
#include "dispatch.h"

__attribute__((weak)) EventSwapper EventByteSwappers[EventTypeCount];
__attribute__((weak)) void RefreshCurrentTime() {}
__attribute__((weak)) void SwapAndWrite32(ClientRecord *, int, void *) { FAIL(); }
__attribute__((weak)) void WriteCopySwapped32(ClientRecord *, int, void *) { FAIL(); }
__attribute__((weak)) void WriteCopySwapped16(ClientRecord *, int, void *) { FAIL(); }
