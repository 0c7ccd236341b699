// Weak stand-ins for the globals and services of the core that the window
// tests reach but that this test program would otherwise take from the
// server's generation code; real definitions, when linked, take precedence.
#include <gtest/gtest.h>

#include "client.h"
#include "dispatch.h"
#include "screen.h"
#include "server_time.h"
#include "window.h"

__attribute__((weak)) ClientRecord **ClientTable;
__attribute__((weak)) ClientRecord *ServerClient;
__attribute__((weak)) int32_t ClientTableEnd;
__attribute__((weak)) WindowRecord **RootWindows;
__attribute__((weak)) ScreenTableRecord ScreenTable;
__attribute__((weak)) ServerTime CurrentServerTime;
__attribute__((weak)) ClientWriter SwappedReplyWriters[RequestVectorSize];
__attribute__((weak)) EventSwapper EventByteSwappers[EventTypeCount];
__attribute__((weak)) void RefreshCurrentTime() {}
__attribute__((weak)) void ForgetCachedResource(uint32_t) {}
__attribute__((weak)) void MarkClientForClose(ClientRecord *client) { client->closeRequested = -1; }
// The window tests use clients of the server's byte order only.
__attribute__((weak)) void SwapAndWrite32(ClientRecord *, int, void *) { FAIL(); }
__attribute__((weak)) void WriteCopySwapped32(ClientRecord *, int, void *) { FAIL(); }
__attribute__((weak)) void WriteCopySwapped16(ClientRecord *, int, void *) { FAIL(); }
