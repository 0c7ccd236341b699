// The per-request choice between the native path and the converting path,
// and of the float conversion of each direction, from the client's byte
// order and the float format the request names (or the stored one).
#include "byte_swap.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"

namespace {

struct FloatChoice {
  PEXFieldProc request;
  PEXFieldProc reply;
};

// By [swapped][format]: no format, IEEE, DEC.
constexpr FloatChoice FloatChoices[2][3] = {
    {{nullptr, nullptr}, {nullptr, nullptr}, {PEXDecFToIeee, PEXIeeeToDecF}},
    {{nullptr, nullptr}, {PEXSwapFloat, PEXSwapFloat}, {PEXSwapDecFToIeee, PEXIeeeToSwappedDecF}},
};

void ChooseConversion(PEXClientContext *context, uint16_t format) {
  bool swapped = context->client->swapped != 0;
  context->path = swapped || format == PEXDecFFloating ? PEXRequestPath::Converting : PEXRequestPath::Native;
  const FloatChoice &choice = FloatChoices[swapped][format];
  context->procs.convertFloat = choice.request;
  context->replyProcs.convertFloat = choice.reply;
}

bool KnownFormat(uint16_t format) { return format == PEXIeee754_32 || format == PEXDecFFloating; }

int RefuseFormat(PEXClientContext *context, uint16_t format) {
  return FailRequest(context->client, PEXErrorCode(PEXFloatingPointFormatError), uint32_t(int32_t(int16_t(format))));
}

}  // namespace

int PEXSetupByteOrder(PEXClientContext *context, const uint8_t *) {
  ChooseConversion(context, PEXFormatNone);
  return ErrorSuccess;
}

int PEXSetupFloatFormat(PEXClientContext *context, const uint8_t *request) {
  // Bytes 4-5 in the client's byte order: the request is not converted yet.
  uint16_t format = PEXLoad16(request + 4);
  if (context->client->swapped) format = Swap16(format);
  if (!KnownFormat(format)) return RefuseFormat(context, format);
  PEX.storedFloatFormat[context->client->index] = format;
  ChooseConversion(context, format);
  return ErrorSuccess;
}

int PEXSetupStoredFloatFormat(PEXClientContext *context, const uint8_t *) {
  uint16_t format = PEX.storedFloatFormat[context->client->index];
  if (!KnownFormat(format)) return RefuseFormat(context, format);
  ChooseConversion(context, format);
  return ErrorSuccess;
}
