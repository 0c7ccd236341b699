// The escapes: Escape with its one escape, SetEchoColor, which gives a
// renderer the colour echoed primitives are drawn in, and EscapeWithReply,
// for which no escape exists.  SetEchoColor names the float format of its
// colour itself, since its request carries no format for the front door.
#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"

namespace {

constexpr uint32_t SetEchoColorEscape = 1;

struct SetEchoColorRequest {
  PEXRequestHeader header;
  uint32_t escapeId;
  uint16_t floatFormat;
  uint16_t unused;
  uint32_t renderer;
};
static_assert(sizeof(SetEchoColorRequest) == 16);

int SetEchoColor(PEXClientContext *context, uint8_t *request) {
  ClientRecord *client = context->client;
  uint32_t size = context->currentRequestSize;
  if (size < sizeof(SetEchoColorRequest)) return FailRequest(client, ErrorBadLength, 0);
  auto fields = PEXRequestFields<SetEchoColorRequest>(request);
  uint16_t format = fields.floatFormat;
  if (format != PEXIeee754_32 && format != PEXDecFFloating)
    return FailRequest(client, PEXErrorCode(PEXFloatingPointFormatError), uint32_t(int32_t(int16_t(format))));
  ddColourSpecifier colour;
  const uint32_t at = sizeof(SetEchoColorRequest);
  if (!PEXReadColourSpecifier(request + at, size - at, format, &colour))
    return FailRequest(client, ErrorBadLength, 0);
  auto *renderer = static_cast<ddRenderer *>(FindResourceByType(fields.renderer, PEX.rendererType));
  if (!renderer) return FailRequest(client, PEXErrorCode(PEXRendererError), fields.renderer);
  // Echoed primitives take it, converted, from the next revalidation on.
  renderer->echoColour = colour;
  return FinishRequest(client, ErrorSuccess);
}

}  // namespace

int PEXHandleEscape(PEXClientContext *context, uint8_t *request) {
  if (PEXLoad32(request + 4) == SetEchoColorEscape) return SetEchoColor(context, request);
  return FailRequest(context->client, ErrorBadValue, 0);
}

int PEXHandleEscapeWithReply(PEXClientContext *context, uint8_t *) {
  return FailRequest(context->client, ErrorBadValue, 0);
}
