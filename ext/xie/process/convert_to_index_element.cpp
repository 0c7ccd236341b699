// ConvertToIndex at run time (ALLOC-ALL): a read-only cell of the colormap
// for every distinct colour of the image, allocated for the client that
// owns the flo and remembered in a table (grey images and colour images of
// up to 14 index bits), a hash table sized by the colormap (larger colour
// images) or one table per primary (DirectColor, which allocates as many
// cells as the primary with the most distinct values has values).  Once an
// allocation fails, every colour not yet seen takes the fill pixel.  The
// cells go to the ColorList at reset, which sends ColorAlloc when asked.
#include <algorithm>

#include "client.h"
#include "colormap.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/process/spatial_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"
#include "resource.h"

namespace {

constexpr uint32_t NoPixel = 0xFFFFFFFF;
constexpr uint32_t DirectTableBits = 14;
constexpr uint64_t HashUsed = uint64_t(1) << 48;

enum class Path : uint8_t { Grey, ColourDirect, ColourHashed, DirectColor };

struct HashEntry {
  uint64_t key;  // HashUsed | r0 | r1 << 16 | r2 << 32; 0 empty
  uint32_t pixel;
};

struct IndexBand {
  uint32_t shift, mask, bits, bitOffset;
  float scale;
  uint32_t *table;  // DirectColor: each component's pixel part (0 unmarked)
  uint32_t tableSize;
  int classIndex;
};
struct ConvertToIndexState {
  Path path;
  bool marking;  // DirectColor: first pass, components still being marked
  ColormapRecord *colormap;
  int status;  // 0 until an allocation fails
  int clientIndex;
  uint32_t *pixels;  // one per colormap entry, handed to the ColorList
  uint32_t entries, count, width, fill;
  uint32_t *table;  // grey and direct colour: pixel by index, NoPixel when none
  uint32_t tableSize;
  HashEntry *hash;
  uint32_t hashSize;
  uint8_t bandCount;
  int outClass;
  IndexBand bands[3];
};

ConvertToIndexState *StateOf(FloElement *element) {
  return static_cast<ConvertToIndexState *>(element->runPrivate->priv);
}
const ConvertToIndexParams *ParamsOf(FloElement *element) { return XieParams<ConvertToIndexParams>(element); }

uint32_t BitsFor(uint32_t mask) {
  uint32_t bits = 1;
  while (bits < 32 && (uint64_t(1) << bits) <= mask) bits++;
  return bits;
}

uint32_t Reduced(const IndexBand &band, uint32_t v) { return (v >> band.shift) & band.mask; }
uint16_t ColourOf(const IndexBand &band, uint32_t r) {
  return uint16_t(std::min<double>(double(r) * double(band.scale), 65535.0));
}

// A read-only cell for the colour, unless an allocation failed before.
bool Allocate(ConvertToIndexState *state, uint16_t red, uint16_t green, uint16_t blue, uint32_t *pixel) {
  if (state->count >= state->entries) state->status = ErrorBadAlloc;  // the array of cells is full
  if (state->status) return false;
  state->status = ColormapAllocColor(state->colormap, &red, &green, &blue, pixel, state->clientIndex);
  if (state->status) return false;
  state->count++;
  return true;
}

// The colour values of three components.
void ColoursOf(const ConvertToIndexState *state, const uint32_t *r, uint16_t *rgb) {
  for (int b = 0; b < 3; b++) rgb[b] = ColourOf(state->bands[b], r[b]);
}

uint32_t GreyPixel(ConvertToIndexState *state, uint32_t v) {
  const IndexBand &band = state->bands[0];
  uint32_t r = Reduced(band, v);
  uint32_t &entry = state->table[r];
  if (entry == NoPixel) {
    uint16_t c = ColourOf(band, r);
    uint32_t pixel;
    if (Allocate(state, c, c, c, &pixel)) entry = pixel;
  }
  return entry != NoPixel ? entry : state->fill;
}

uint32_t DirectTablePixel(ConvertToIndexState *state, const uint32_t *r) {
  uint32_t index = 0;
  for (int b = 0; b < 3; b++) index |= r[b] << state->bands[b].bitOffset;
  uint32_t &entry = state->table[index];
  if (entry == NoPixel) {
    uint16_t rgb[3];
    ColoursOf(state, r, rgb);
    uint32_t pixel;
    if (Allocate(state, rgb[0], rgb[1], rgb[2], &pixel)) entry = pixel;
  }
  return entry != NoPixel ? entry : state->fill;
}

// Open addressing from the colour's hash, wrapping, at most one probe per
// entry; a full table gives the fill pixel.
uint32_t HashedPixel(ConvertToIndexState *state, const uint32_t *r) {
  uint64_t key = HashUsed | r[0] | uint64_t(r[1]) << 16 | uint64_t(r[2]) << 32;
  uint64_t h = (19 * uint64_t(r[0]) + 23 * uint64_t(r[1]) + 17 * uint64_t(r[2])) % state->hashSize;
  for (uint32_t probe = 0; probe < state->hashSize; probe++) {
    HashEntry &entry = state->hash[h];
    if (entry.key == key) return entry.pixel;
    if (entry.key == 0) {
      uint16_t rgb[3];
      ColoursOf(state, r, rgb);
      uint32_t pixel;
      if (!Allocate(state, rgb[0], rgb[1], rgb[2], &pixel)) return state->fill;
      entry.key = key;
      entry.pixel = pixel;
      return pixel;
    }
    h = h + 1 == state->hashSize ? 0 : h + 1;
  }
  return state->fill;
}

// The colormap must still be the one validation found, and its client
// still there.
int CheckColormap(Photoflo *flo, FloElement *element) {
  uint32_t id = XieField32(element, FieldToIndexColormap);
  ClientRecord *owner = flo->runClient;
  if (owner && !owner->gone && FindResourceByType(id, ResourceTypeColormap) == StateOf(element)->colormap) return 1;
  XieSetElementFloResourceError(flo, element, FloErrorColormap, id);
  return 0;
}

int ConvertToIndexCreate(Photoflo *flo, FloElement *element) {
  const ConvertToIndexParams *p = ParamsOf(element);
  bool bandsAll = !(p->singleBand && p->visualClass == 5);
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(ConvertToIndexState)), false, bandsAll);
}

void SetUpBand(IndexBand &band, const BandFormat &format, uint32_t bitsPerRGB) {
  band.classIndex = XieClassIndex(format.dataClass);
  band.shift = format.depth > bitsPerRGB ? format.depth - bitsPerRGB : 0;
  band.mask = uint32_t((uint64_t(1) << (format.depth - band.shift)) - 1);
  band.bits = BitsFor(band.mask);
  uint32_t top = (format.levels >> band.shift);
  band.scale = top > 1 ? float(65535.0 / double(top - 1)) : 0.0f;
}

uint32_t *FilledTable(Photoflo *flo, FloElement *element, uint64_t entries, uint32_t value) {
  auto *table = static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(entries) * sizeof(uint32_t)));
  if (table && value) std::fill(table, table + entries, value);
  return table;
}

int SetUpTables(Photoflo *flo, FloElement *element, ConvertToIndexState *state) {
  const ConvertToIndexParams *p = ParamsOf(element);
  if (state->bandCount == 1) {
    state->path = Path::Grey;
    state->tableSize = state->bands[0].mask + 1;
    state->table = FilledTable(flo, element, state->tableSize, NoPixel);
    return state->table != nullptr;
  }
  if (p->visualClass == 5) {
    state->path = Path::DirectColor;
    state->marking = true;
    for (IndexBand &band : state->bands) {
      band.tableSize = uint32_t(1) << band.bits;
      band.table = FilledTable(flo, element, band.tableSize, 0);
      if (!band.table) return 0;
    }
    return 1;
  }
  uint32_t total = 0;
  for (IndexBand &band : state->bands) {
    band.bitOffset = total;
    total += band.bits;
  }
  if (total <= DirectTableBits) {
    state->path = Path::ColourDirect;
    state->tableSize = uint32_t(1) << total;
    state->table = FilledTable(flo, element, state->tableSize, NoPixel);
    return state->table != nullptr;
  }
  state->path = Path::ColourHashed;
  state->hashSize = 59 * (state->entries + 1);
  state->hash =
      static_cast<HashEntry *>(XieAllocForElement(flo, element, CheckedSize(state->hashSize) * sizeof(HashEntry)));
  return state->hash != nullptr;
}

int ConvertToIndexInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  ConvertToIndexState *state = StateOf(element);
  *state = ConvertToIndexState{};
  const ConvertToIndexParams *p = ParamsOf(element);
  auto *alloc = XieTechParams<AllocAllParams>(element);
  state->colormap = p->colormap;
  state->clientIndex = flo->runClient ? flo->runClient->index : 0;
  state->fill = alloc ? alloc->fill : 0;
  state->width = element->outFormats[0].width;
  state->entries = p->entries;
  state->bandCount = element->inputs[0].bandCount == 3 ? 3 : 1;
  state->outClass = XieClassIndex(element->outFormats[0].dataClass);
  state->pixels = static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(state->entries) * 4 + 4));
  if (!state->pixels) return 0;
  for (uint8_t b = 0; b < state->bandCount; b++)
    SetUpBand(state->bands[b], element->inputs[0].formats[b], p->bitsPerRGB);
  bool outputOk = state->outClass >= ClassIndexByte && state->outClass <= ClassIndexQuad;
  if (!outputOk || (state->bandCount == 3 && p->visualClass != 5 && state->outClass == ClassIndexQuad))
    return XieElementFailure(flo, element, FloErrorImplementation);
  if (!SetUpTables(flo, element, state)) return 0;
  if (!XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, uint8_t((1u << state->bandCount) - 1), 0)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

uint32_t PixelOf(ConvertToIndexState *state, uint8_t *const *lines, uint32_t x) {
  if (state->path == Path::Grey) return GreyPixel(state, XiePixelAt(lines[0], state->bands[0].classIndex, x));
  uint32_t r[3];
  for (int b = 0; b < 3; b++) r[b] = Reduced(state->bands[b], XiePixelAt(lines[b], state->bands[b].classIndex, x));
  switch (state->path) {
    case Path::ColourDirect:
      return DirectTablePixel(state, r);
    case Path::ColourHashed:
      return HashedPixel(state, r);
    default:
      return state->bands[0].table[r[0]] | state->bands[1].table[r[1]] | state->bands[2].table[r[2]];
  }
}

// The line walk of the grey, colour and composing passes: the bands in
// lockstep with the output.
void ConvertLines(Photoflo *flo, ElementPrivate *ep, ConvertToIndexState *state) {
  ElementBandState *out = &ep->outputs[0];
  uint8_t *lines[3] = {};
  bool all = true;
  for (uint8_t b = 0; b < state->bandCount; b++)
    all = (lines[b] = XieCurrentSrcLine(flo, ep, &ep->inputs[0].bands[b])) && all;
  uint8_t *d = all ? XieCurrentDestLine(flo, ep, out) : nullptr;
  while (all && d && !FloFailed(flo)) {
    for (uint32_t x = 0; x < state->width; x++) XieSetPixelAt(d, state->outClass, x, PixelOf(state, lines, x));
    for (uint8_t b = 0; b < state->bandCount; b++)
      all = (lines[b] = XieNextSrcLine(flo, ep, &ep->inputs[0].bands[b])) && all;
    d = XieNextDestLine(flo, ep, out);
  }
  for (uint8_t b = 0; b < state->bandCount; b++) XieReleaseSrcLines(flo, ep, &ep->inputs[0].bands[b]);
}

// DirectColor, first pass: each band's component values are marked as
// its lines come, nothing released; true once every band is whole.
bool MarkComponents(Photoflo *flo, ElementPrivate *ep, ConvertToIndexState *state) {
  bool whole = true;
  for (uint8_t b = 0; b < 3; b++) {
    ElementBandState *src = &ep->inputs[0].bands[b];
    IndexBand &band = state->bands[b];
    uint32_t height = src->format->height;
    while (src->current < src->availEnd && src->current < height) {
      uint8_t *line = XieGetSrcLines(flo, ep, src, 1, 0);
      if (!line) break;
      for (uint32_t x = 0; x < state->width; x++) band.table[Reduced(band, XiePixelAt(line, band.classIndex, x))] = 1;
      src->current++;
    }
    if (src->current >= height) continue;
    whole = false;
    src->threshold = src->current + 1;
    uint8_t bit = uint8_t(1u << b);
    if (src->queued >= src->threshold)
      src->inputState->ready |= bit;
    else
      src->inputState->ready &= uint8_t(~bit);
  }
  return whole;
}

// The next marked component of a band from `from` on, or the table size.
uint32_t NextMarked(const IndexBand &band, uint32_t from, uint32_t limit) {
  while (from < limit && !band.table[from]) from++;
  return from;
}

// DirectColor allocation: the bands' marked values taken in step, one cell
// for each step; a band's table then holds its share of the pixel.
void AllocateDirect(ConvertToIndexState *state, const ConvertToIndexParams *p) {
  const uint32_t masks[3] = {p->redMask, p->greenMask, p->blueMask};
  uint32_t r[3], limit[3];
  uint16_t rgb[3] = {};
  bool done[3];
  for (int b = 0; b < 3; b++) {
    limit[b] = std::min(state->bands[b].tableSize, state->bands[b].mask + 1);
    r[b] = NextMarked(state->bands[b], 0, limit[b]);
    done[b] = r[b] >= limit[b];
  }
  while (!(done[0] && done[1] && done[2])) {
    for (int b = 0; b < 3; b++)
      if (!done[b]) rgb[b] = ColourOf(state->bands[b], r[b]);
    uint32_t pixel = state->fill;
    uint32_t place = state->count;
    if (Allocate(state, rgb[0], rgb[1], rgb[2], &pixel)) state->pixels[place] = pixel;
    for (int b = 0; b < 3; b++) {
      if (done[b]) continue;
      state->bands[b].table[r[b]] = pixel & masks[b];
      r[b] = NextMarked(state->bands[b], r[b] + 1, limit[b]);
      done[b] = r[b] >= limit[b];
    }
  }
}

int ConvertToIndexActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ConvertToIndexState *state = StateOf(element);
  if (!CheckColormap(flo, element)) return 0;
  if (state->marking) {
    if (!MarkComponents(flo, ep, state)) return 1;
    for (uint8_t b = 0; b < 3; b++) {
      ElementBandState *src = &ep->inputs[0].bands[b];
      src->current = 0;
      src->threshold = 1;
      src->inputState->ready |= uint8_t(1u << b);
    }
    state->marking = false;
    AllocateDirect(state, ParamsOf(element));
  }
  ConvertLines(flo, ep, state);
  return !FloFailed(flo);
}

// The pixels allocated, in table order, into the array the ColorList
// takes.
void CollectPixels(ConvertToIndexState *state) {
  uint32_t at = 0;
  if (state->table)
    for (uint32_t i = 0; i < state->tableSize && at < state->count; i++)
      if (state->table[i] != NoPixel) state->pixels[at++] = state->table[i];
  if (state->hash)
    for (uint32_t i = 0; i < state->hashSize && at < state->count; i++)
      if (state->hash[i].key) state->pixels[at++] = state->hash[i].pixel;
}

void SendColorAlloc(Photoflo *flo, FloElement *element, const ConvertToIndexState *state, uint32_t listId) {
  flo->event = XieEventRecord{};
  flo->event.type = XieEventColorAlloc;
  flo->event.phototag = element->phototag;
  flo->event.elementType = ElementConvertToIndex;
  uint16_t technique = element->technique ? element->technique->number : 0;
  std::memcpy(flo->event.fields, &listId, 4);
  std::memcpy(flo->event.fields + 4, &technique, 2);
  std::memcpy(flo->event.fields + 8, &state->count, 4);
  XieSendPhotofloEvent(flo);
}

int ConvertToIndexReset(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  if (ep && ep->priv && StateOf(element)->pixels) {
    ConvertToIndexState *state = StateOf(element);
    ColorList *list = ParamsOf(element)->colorList;
    CollectPixels(state);
    if (list) {
      XieCountedFree(list->cells);
      list->cells = state->pixels;
      list->cellCount = state->count;
    } else {
      XieCountedFree(state->pixels);
    }
    bool notify = element->definition[FieldIndexNotify] != 0;
    if (notify && state->status && list && !FloFailed(flo) && !(flo->flags & PhotofloAborted))
      SendColorAlloc(flo, element, state, list->id);
    XieCountedFree(state->table);
    XieCountedFree(state->hash);
    for (IndexBand &band : state->bands) XieCountedFree(band.table);
    *state = ConvertToIndexState{};
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieConvertToIndexOps = {
    .create = ConvertToIndexCreate,
    .initialize = ConvertToIndexInitialize,
    .activate = ConvertToIndexActivate,
    .reset = ConvertToIndexReset,
    .destroy = XieDestroyElement,
};
