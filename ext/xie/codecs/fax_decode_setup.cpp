// Preparing a decoder's state for an image and releasing what it holds:
// the technique's decoder and first step, its parameter bytes and the two
// change lists, sized in 64 bits from the image width.
#include "ext/xie/codecs/fax_decode.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

struct DecoderChoice {
  FaxDecoder decoder;
  int32_t firstStep;
  bool hasRadiometric;
};

bool ChooseDecoder(uint16_t technique, DecoderChoice *choice) {
  switch (technique) {
    case FaxTechniqueG31D:
      *choice = {DecodeG31DStrip, 25, true};  // search the first EOL
      return true;
    case FaxTechniqueG32D:
      *choice = {DecodeG32DStrip, 19, true};  // the first EOL, then its tag bit
      return true;
    case FaxTechniqueG42D:
      *choice = {DecodeG42DStrip, 12, true};  // a line starts
      return true;
    case FaxTechniqueTIFF2:
      *choice = {DecodeTIFF2Strip, 12, true};
      return true;
    case FaxTechniquePackBits:
      *choice = {DecodePackBitsStrip, 0, false};
      return true;
    default:
      return false;
  }
}

}  // namespace

FaxSetupResult FaxPrepareDecodeState(FaxDecodeState *s, uint16_t technique, const uint8_t *params,
                                     int32_t width, int32_t height) {
  FaxReleaseDecodeState(s);
  *s = FaxDecodeState{};
  DecoderChoice choice;
  if (!ChooseDecoder(technique, &choice)) return FaxSetupResult::UnknownTechnique;
  s->decoder = choice.decoder;
  s->step = choice.firstStep;
  s->encodedOrder = params[0];
  s->normal = params[1];
  s->radiometric = choice.hasRadiometric ? params[2] : 0;
  s->imageWidth = s->width = width;
  s->imageHeight = height;
  s->a0 = -1;
  // A line has at most width changes and the closing one at its end.
  uint64_t entries = uint64_t(uint32_t(width)) + 1;
  s->refChanges = XieAllocZeroed<int32_t>(entries);
  s->curChanges = XieAllocZeroed<int32_t>(entries);
  if (!s->refChanges || !s->curChanges) {
    FaxReleaseDecodeState(s);
    return FaxSetupResult::NoMemory;
  }
  return FaxSetupResult::Ok;
}

void FaxReleaseDecodeState(FaxDecodeState *s) {
  s->refChanges = static_cast<int32_t *>(XieCountedFree(s->refChanges));
  s->curChanges = static_cast<int32_t *>(XieCountedFree(s->curChanges));
  s->reverseBuffer = static_cast<uint8_t *>(XieCountedFree(s->reverseBuffer));
  s->reverseBufferSize = 0;
}
