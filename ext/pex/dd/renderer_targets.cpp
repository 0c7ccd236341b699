// MatchRendererTargets: the (depth, drawable type, visual) triples of the
// drawable's screen a renderer can draw into, filtered by the request.
#include "drawable.h"
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

// One triple takes eight bytes in the reply: the depth at 0, the type at 2 and the visual at 4.
// Byte 1 is not written here.
constexpr uint32_t TargetSize = 8;
constexpr uint32_t GrowthStep = 240;
// Drawable types: Window, Pixmap, Buffer.
constexpr uint16_t TargetTypes[] = {1, 2, 3};

}  // namespace

int ddMatchRendererTargets(DrawableHeader *drawable, uint8_t depth, uint16_t type, uint32_t visual, uint32_t maximum,
                           PEXReplyBuffer *reply) {
  const ScreenRecord *screen = drawable->screen;
  uint32_t written = 0;
  // A zero depth, type or visual matches every value. The maximum is tested in all three loops
  // because one visual can add up to three triples, so the limit may be reached halfway through a
  // visual.
  for (int d = 0; d < screen->depthCount && written < maximum; d++) {
    const DepthRecord &entry = screen->depths[d];
    if (depth && entry.depth != depth) continue;
    for (int v = 0; v < entry.visualCount && written < maximum; v++) {
      if (visual && entry.visualIds[v] != visual) continue;
      for (uint16_t targetType : TargetTypes) {
        if (written == maximum) break;
        if (type && targetType != type) continue;
        // Room is measured again before each append, since the write position moves; a growth step
        // of 240 bytes is worth 30 triples.
        uint64_t left = reply->size - uint64_t(reply->writePosition - reply->data);
        if (left < TargetSize && PEXGrowReplyBuffer(reply, GrowthStep)) return ErrorBadAlloc;
        uint8_t *at = PEXReplyAppend(reply, TargetSize);
        at[0] = entry.depth;
        PEXStore16(at + 2, targetType);
        PEXStore32(at + 4, entry.visualIds[v]);
        written++;
      }
    }
  }
  return ErrorSuccess;
}
