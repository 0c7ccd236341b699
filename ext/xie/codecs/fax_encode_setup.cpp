// Preparing an encoder's state for an image: the parameters of its
// technique, the coder record and its lists (sized in 64 bits from the
// width), and the batch of lines the element may hand it per call.
#include <algorithm>
#include <cstring>

#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

uint32_t KFactor(const uint8_t *params) {
  uint32_t k;
  std::memcpy(&k, params + 4, 4);
  return k;
}

bool SetUpRunCoder(FaxEncodeState *s, uint64_t entries, bool alignEol) {
  auto *c = XieAllocZeroed<FaxRunCoder>();
  s->coder = c;
  if (!c) return false;
  c->alignEol = alignEol;
  c->runs = XieAllocZeroed<int32_t>(entries);
  return c->runs != nullptr;
}

bool SetUp2DCoder(FaxEncodeState *s, uint64_t entries, bool group4) {
  auto *c = XieAllocZeroed<Fax2DCoder>();
  s->coder = c;
  if (!c) return false;
  c->curChanges = XieAllocZeroed<int32_t>(entries);
  c->refChanges = XieAllocZeroed<int32_t>(entries);
  if (!c->curChanges || !c->refChanges) return false;
  c->group4 = group4;
  if (group4) {
    // The white line above the first: one run of the full width.  It is
    // the coding line's list, which becomes the reference at the first line.
    c->kFactor = 1;
    c->curChanges[0] = s->width;
    c->curCount = 1;
    c->uncompressed = s->params[2];
  } else {
    c->alignEol = s->params[1];
    c->uncompressed = s->params[3];
    c->kFactor = KFactor(s->params);
  }
  return true;
}

bool SetUpPackBitsCoder(FaxEncodeState *s, uint64_t entries) {
  auto *c = XieAllocZeroed<PackBitsCoder>();
  s->coder = c;
  if (!c) return false;
  c->values = XieAllocZeroed<uint8_t>(entries);
  c->counts = XieAllocZeroed<int32_t>(entries);
  return c->values && c->counts;
}

}  // namespace

bool FaxEncodeParamsAccepted(uint16_t technique, const uint8_t *params) {
  // The line number is divided by K; a K of 0 cannot say which lines are
  // coded one-dimensionally.
  return technique != FaxTechniqueG32D || KFactor(params) != 0;
}

FaxSetupResult FaxPrepareEncodeState(FaxEncodeState *s, uint16_t technique, const uint8_t *params,
                                     int32_t width, int32_t height, int32_t stripSize) {
  FaxReleaseEncodeState(s);
  *s = FaxEncodeState{};
  s->technique = technique;
  s->params = params;
  s->width = width;
  s->imageHeight = height;
  s->encodedOrder = params[0];
  s->step = 1;
  s->stripSize = stripSize;
  uint64_t runEntries = uint64_t(uint32_t(width)) + 1;
  bool ok;
  switch (technique) {
    case FaxTechniqueG31D:
      s->radiometric = params[2];
      s->encoder = EncodeG31DStrip;
      ok = SetUpRunCoder(s, runEntries, params[1]);
      break;
    case FaxTechniqueG32D:
      if (!FaxEncodeParamsAccepted(technique, params)) return FaxSetupResult::BadParameter;
      s->radiometric = params[2];
      s->encoder = EncodeG32DG42DStrip;
      ok = SetUp2DCoder(s, runEntries, false);
      break;
    case FaxTechniqueG42D:
      s->radiometric = params[1];
      s->encoder = EncodeG32DG42DStrip;
      ok = SetUp2DCoder(s, runEntries, true);
      break;
    case FaxTechniqueTIFF2:
      s->radiometric = params[1];
      s->encoder = EncodeTIFF2Strip;
      ok = SetUpRunCoder(s, runEntries, false);
      break;
    case FaxTechniquePackBits:
      s->width = int32_t((int64_t(width) + 7) / 8 * 8);
      s->encoder = EncodePackBitsStrip;
      ok = SetUpPackBitsCoder(s, uint64_t(uint32_t(s->width)));
      break;
    default:
      return FaxSetupResult::UnknownTechnique;
  }
  if (!ok) {
    FaxReleaseEncodeState(s);
    return FaxSetupResult::NoMemory;
  }
  return FaxSetupResult::Ok;
}

void FaxReleaseEncodeState(FaxEncodeState *s) {
  if (!s->coder) return;
  switch (s->technique) {
    case FaxTechniqueG31D:
    case FaxTechniqueTIFF2:
      XieCountedFree(static_cast<FaxRunCoder *>(s->coder)->runs);
      break;
    case FaxTechniqueG32D:
    case FaxTechniqueG42D:
      XieCountedFree(static_cast<Fax2DCoder *>(s->coder)->curChanges);
      XieCountedFree(static_cast<Fax2DCoder *>(s->coder)->refChanges);
      break;
    case FaxTechniquePackBits:
      XieCountedFree(static_cast<PackBitsCoder *>(s->coder)->values);
      XieCountedFree(static_cast<PackBitsCoder *>(s->coder)->counts);
      break;
  }
  s->coder = XieCountedFree(s->coder);
}

int32_t FaxEncodeBatch(int64_t linesAvailable, int32_t imageHeight, int32_t linesDone, int32_t lineSlots) {
  int64_t n = std::min<int64_t>(linesAvailable, imageHeight) - linesDone;
  return int32_t(std::clamp<int64_t>(n, 0, std::max(lineSlots, 0)));
}
