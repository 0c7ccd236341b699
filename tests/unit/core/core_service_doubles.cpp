// Weak stand-ins for the services the resource database, the utilities and
// the registries call in other parts of the core and the OS layer, so that
// their tests link before those parts exist.  A real definition, when linked,
// takes precedence; each double behaves as the real service does for the
// records these tests build (connection-less clients).
#include "client.h"
#include "dispatch.h"
#include "resource.h"
#include "screen.h"
#include "server_time.h"
#include "window.h"

__attribute__((weak)) ClientRecord **ClientTable;
__attribute__((weak)) ClientRecord *ServerClient;
__attribute__((weak)) int32_t ClientTableEnd;
__attribute__((weak)) WindowRecord **RootWindows;
__attribute__((weak)) ScreenTableRecord ScreenTable;
__attribute__((weak)) ServerTime CurrentServerTime;
__attribute__((weak)) RequestHandler RequestVector[RequestVectorSize];
__attribute__((weak)) RequestHandler SwappedRequestVector[RequestVectorSize];
__attribute__((weak)) ClientWriter SwappedReplyWriters[RequestVectorSize];

__attribute__((weak)) void ForgetCachedResource(uint32_t id) {
  if (!ClientTable || !ClientTable[ClientIndexOfId(id)]) return;
  for (int i = 0; i < ClientTableEnd; i++) {
    ClientRecord *c = ClientTable[i];
    if (!c) continue;
    if (c->cachedDrawableId == id) {
      WindowRecord *root = RootWindows ? RootWindows[0] : nullptr;
      c->cachedDrawable = root ? &root->drawable : nullptr;
      c->cachedDrawableId = root ? root->drawable.id : 0;
    } else if (c->cachedGCId == id) {
      c->cachedGC = nullptr;
      c->cachedGCId = 0;
    }
  }
}

__attribute__((weak)) void ApplySaveSetOnClose(ClientRecord *) {}
__attribute__((weak)) int DestroyWindowResource(void *, uint32_t) { return 0; }
__attribute__((weak)) void MarkClientForClose(ClientRecord *client) { client->closeRequested = -1; }
__attribute__((weak)) void StopReadingClient(ClientRecord *) {}
__attribute__((weak)) void ResumeReadingClient(ClientRecord *) {}
__attribute__((weak)) void ShutDownClient(ClientRecord *) {}
