// Constrain's techniques, HARD-CLIP and CLIP-SCALE: their parameters
// copied at the element's Define and checked at its validation.
#include "ext/xie/process/technique_definitions.h"

bool CopyHardClipParams(Photoflo *, FloElement *, uint8_t *, uint16_t words, bool) { return words == 0; }
bool CheckHardClipParams(Photoflo *, FloElement *, const uint8_t *, void *) { return true; }

// Input low 0 to 2 and high 0 to 2 as floats, output low 0 to 2 and high
// 0 to 2 as 32-bit values.  The technique has no defaults, so an element
// that names it without its twelve words is refused.
bool CopyClipScaleParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  if (words < 12) return false;
  auto *block = XieNewTechniqueParams<ClipScaleParams>(flo, element);
  if (!block) return true;
  for (int b = 0; b < 3; b++) {
    block->inLow[b] = XieTechniqueFloat(flo, params + 4 * b);
    block->inHigh[b] = XieTechniqueFloat(flo, params + 12 + 4 * b);
    block->outLow[b] = XieTechniqueWord32(flo, params + 24 + 4 * b);
    block->outHigh[b] = XieTechniqueWord32(flo, params + 36 + 4 * b);
  }
  return true;
}

// Band 0, and bands 1 and 2 of a three-band output: an input range of some
// width and outputs within the band's levels.
bool CheckClipScaleParams(Photoflo *, FloElement *element, const uint8_t *, void *) {
  const auto *block = XieTechParams<ClipScaleParams>(element);
  if (!block) return false;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    uint32_t most = element->outFormats[b].levels - 1;
    if (block->inHigh[b] == block->inLow[b] || block->outLow[b] > most || block->outHigh[b] > most) return false;
  }
  return true;
}
