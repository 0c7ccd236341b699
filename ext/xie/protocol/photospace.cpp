// The photospace record, home of immediate photoflos, and its delete
// procedure.
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"

int XieDeletePhotospace(void *value, ResourceId) {
  auto *space = static_cast<Photospace *>(value);
  // SEAM: photoflo runs — the immediate photoflos of the space are aborted
  // and freed here once ExecuteImmediate is served; until then a space
  // holds none.
  XieCountedFree(space);
  return 0;
}
