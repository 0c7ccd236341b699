// Renderer attribute lists: a first pass reads every item of the mask into
// a staging record, looking each id up and checking each value; only a
// list that passes whole is applied, item by item, marking the changes the
// rendering context must take at the next rendering step.  The reply
// writes the items in the same order and form.
#include <memory>

#include "allocator.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/renderer_attributes.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"

const uint16_t ddRendererTableItems[12] = {
    PEXMarkerBundleLUT, PEXTextBundleLUT, PEXLineBundleLUT, PEXInteriorBundleLUT,
    PEXEdgeBundleLUT,   PEXViewLUT,       PEXColourLUT,     PEXDepthCueLUT,
    PEXLightLUT,        PEXColourApproxLUT, PEXPatternLUT,  PEXTextFontLUT,
};

namespace {

// A path element is a 32-bit structure id and a 32-bit offset; a device rectangle is four 16-bit
// coordinates. Both sizes serve to step over entries in the request.
constexpr uint32_t ElementRefBytes = 8, DeviceRectBytes = 8;

// Lets a unique_ptr own a list, so the early returns below free a half-built one; release() hands
// a finished list to the renderer.
struct ListFree {
  void operator()(PEXTypedList *list) const { PEXTypedListFree(list); }
};

// The name-set slot of an item, or -1.
int NameSetSlot(int item) {
  switch (item) {
    case PEXRAHighlightIncl: return PEXHighlightIncl;
    case PEXRAHighlightExcl: return PEXHighlightExcl;
    case PEXRAInvisibilityIncl: return PEXInvisibilityIncl;
    case PEXRAInvisibilityExcl: return PEXInvisibilityExcl;
    case PEXRAPickIncl: return PEXPickIncl;
    case PEXRAPickExcl: return PEXPickExcl;
    default: return -1;
  }
}

// Relies on the slots being ordered in include/exclude pairs: 0 and 1 give the highlight bit, 2
// and 3 invisibility, 4 and 5 pick.
uint32_t NameSetChange(int slot) {
  if (slot <= PEXHighlightExcl) return PEXHighlightFilterChange;
  if (slot <= PEXInvisibilityExcl) return PEXInvisibilityFilterChange;
  return PEXPickFilterChange;
}

bool IsTableItem(int item) { return item >= PEXRAMarkerBundle && item <= PEXRATextFontTable; }
// Valid only for items IsTableItem accepts. Item 8, for example, is entry 6 of the array,
// PEXColourLUT.
uint16_t TableTypeOf(int item) { return ddRendererTableItems[item - PEXRAMarkerBundle]; }

// A list read and checked, not yet applied.
struct Staged {
  ddPipelineContext *pc = nullptr;
  ddLutHandle *tables[PEXLutTypeCount + 1] = {};
  ddNameSetHandle *sets[PEXRendererNameSetCount] = {};
  uint16_t hlhsrMode = 0;
  ddNpcSubvolume npc = {};
  ddRendererViewport viewport = {};
  const uint8_t *clip = nullptr;
  uint32_t clipCount = 0;
  std::unique_ptr<PEXTypedList, ListFree> startPath;
  ddColourSpecifier background = {};
  uint8_t clearI = 0, clearZ = 0;
  uint16_t echoMode = 0;
};

// The first error of a list, with the value it reports.
struct Refusal {
  int error = ErrorSuccess;
  uint32_t value = 0;
};

// Id 0 succeeds with a null result, which on applying clears the renderer's reference. Any other
// id that finds nothing of the type is refused, and the id becomes the reported value.
template <typename T>
Refusal Lookup(uint32_t id, ResourceType type, int error, T **found) {
  *found = nullptr;
  if (id == 0) return {};  // None
  *found = static_cast<T *>(FindResourceByType(id, type));
  return *found ? Refusal{} : Refusal{error, id};
}

// Every axis has min < max.
bool Increasing(const ddNpcSubvolume &v) {
  for (int i = 0; i < 3; i++)
    if (!(v.min[i] < v.max[i])) return false;
  return true;
}

// A viewport used instead of the drawable must cover some area with its z
// range in order; the values of one that is not used are only kept.
bool UsableViewport(const ddRendererViewport &v) {
  // Equal z bounds pass while equal x or y bounds do not: x 10 to 10 is refused, z 0.5 to 0.5 is
  // accepted.
  return v.useDrawable || (v.minX < v.maxX && v.minY < v.maxY && v.minZ <= v.maxZ);
}

// Unlike Lookup, this gives id 0 no meaning of none; an empty path is sent as count 0. The entries
// hold plain structure pointers, and ddSetPickStartPath takes the counted references when the list
// is applied.
Refusal ReadStartPath(ddWireReader &data, Staged *staged) {
  uint32_t count = data.Card32();
  staged->startPath.reset(PEXTypedListCreate(PEXListPickPath));
  if (!staged->startPath) return {ErrorBadAlloc, 0};
  for (uint32_t i = 0; i < count; i++) {
    uint32_t sid = data.Card32(), offset = data.Card32();
    auto *structure = static_cast<ddStructureHandle *>(FindResourceByType(sid, PEX.structureType));
    if (!structure) return {PEXErrorCode(PEXStructureError), sid};
    const ddPickPathEntry entry = {structure, offset, 0};
    if (PEXTypedListAdd(&entry, 1, staged->startPath.get())) return {ErrorBadAlloc, 0};
  }
  // The path is checked once complete, since each structure must be the one executed by the
  // element the previous entry names.
  return {ddValidateStructurePath(staged->startPath.get()), 0};
}

// Items lie back to back with no tags, so each case must consume exactly its item's bytes, even
// when the value is ignored; otherwise every later item would be read from the wrong place.
Refusal ReadItem(ddWireReader &data, int item, Staged *s) {
  if (IsTableItem(item)) {
    uint32_t id = data.Card32();
    // A reference to the staging slot, so that Lookup fills it in directly.
    ddLutHandle *&table = s->tables[TableTypeOf(item)];
    Refusal r = Lookup(id, PEX.lookupTableType, PEXErrorCode(PEXLookupTableError), &table);
    // A slot holds a table of its own type only.
    if (!r.error && table && table->lutType != TableTypeOf(item)) return {PEXErrorCode(PEXLookupTableError), id};
    return r;
  }
  if (int slot = NameSetSlot(item); slot >= 0)
    return Lookup(data.Card32(), PEX.nameSetType, PEXErrorCode(PEXNameSetError), &s->sets[slot]);
  switch (item) {
    case PEXRAPipelineContext:
      return Lookup(data.Card32(), PEX.pipelineContextType, PEXErrorCode(PEXPipelineContextError), &s->pc);
    // The current path and the renderer state cannot be set by a client; their bytes are passed
    // over and ApplyItem does nothing for them. The 64-bit product matters: a count of 0x20000000
    // times 8 would wrap to 0 in 32 bits.
    case PEXRACurrentPath: data.Skip(ElementRefBytes * uint64_t(data.Card32())); return {};
    case PEXRARendererState: data.Card32(); return {};
    case PEXRAHlhsrMode: s->hlhsrMode = data.Card16Word(); return {};
    case PEXRANpcSubvolume:
      data.Floats(s->npc.min, 3);
      data.Floats(s->npc.max, 3);
      return Increasing(s->npc) ? Refusal{} : Refusal{ErrorBadValue, 0};
    case PEXRAViewport:
      ddReadViewport(data, &s->viewport);
      return UsableViewport(s->viewport) ? Refusal{} : Refusal{ErrorBadValue, 0};
    case PEXRAClipList:
      s->clipCount = data.Card32();
      // Only the position is kept, as any rectangle is accepted; ReplaceClipList decodes them
      // later. The request's bytes must therefore stay in place until the list is applied.
      s->clip = data.here();
      data.Skip(DeviceRectBytes * uint64_t(s->clipCount));
      return {};
    case PEXRAPickStartPath: return ReadStartPath(data, s);
    case PEXRABackgroundColour:
      // The extent walk has refused colour types without a value layout.
      data.Colour(&s->background);
      return {};
    // Any nonzero word is stored as 1, so a client that sends 7 reads back 1.
    case PEXRAClearImage: s->clearI = data.Card32() != 0; return {};
    case PEXRAClearZ: s->clearZ = data.Card32() != 0; return {};
    case PEXRAEchoMode: s->echoMode = data.Card16Word(); return {};
    default: return {};
  }
}

// Builds the whole new list before freeing the old one, so running out of memory leaves the
// renderer its previous clip list. A count of 0 gives an empty list, not a null one.
int ReplaceClipList(ddRenderer *r, const uint8_t *at, uint32_t count) {
  std::unique_ptr<PEXTypedList, ListFree> list(PEXTypedListCreate(PEXListDeviceRects));
  if (!list) return ErrorBadAlloc;
  for (uint32_t i = 0; i < count; i++, at += DeviceRectBytes) {
    // The casts restore the sign: 0xFFFF on the wire is -1.
    const ddDeviceRect rect = {int16_t(PEXLoad16(at)), int16_t(PEXLoad16(at + 2)), int16_t(PEXLoad16(at + 4)),
                               int16_t(PEXLoad16(at + 6))};
    if (PEXTypedListAdd(&rect, 1, list.get())) return ErrorBadAlloc;
  }
  PEXTypedListFree(r->clipList);
  r->clipList = list.release();
  return ErrorSuccess;
}

// Moves one checked item from the staging record to the renderer. The pipeline context, pick start
// path, background colour and clear flags set no change bit here; the other settable items mark
// theirs even if the new value equals the old.
int ApplyItem(ddRenderer *r, int item, Staged *s) {
  if (IsTableItem(item)) {
    uint16_t type = TableTypeOf(item);
    r->tablesChanges |= ddTableChangeBits[type];
    return ddSetRendererTable(r, type, s->tables[type]);
  }
  if (int slot = NameSetSlot(item); slot >= 0) {
    r->namesetsChanges |= NameSetChange(slot);
    return ddSetRendererNameSet(r, slot, s->sets[slot]);
  }
  switch (item) {
    case PEXRAPipelineContext: return ddSetRendererPipelineContext(r, s->pc);
    case PEXRAHlhsrMode: r->hlhsrMode = s->hlhsrMode, r->attrsChanges |= PEXHlhsrModeChange; break;
    case PEXRANpcSubvolume: r->npcSubvolume = s->npc, r->attrsChanges |= PEXNpcSubvolumeChange; break;
    case PEXRAViewport: r->viewport = s->viewport, r->attrsChanges |= PEXViewportChange; break;
    case PEXRAClipList: r->attrsChanges |= PEXClipListChange; return ReplaceClipList(r, s->clip, s->clipCount);
    // release() passes ownership to the renderer; without it the staging record would free the
    // list on leaving scope.
    case PEXRAPickStartPath: ddSetPickStartPath(r, s->startPath.release()); break;
    case PEXRABackgroundColour: r->backgroundColour = s->background; break;
    case PEXRAClearImage: r->clearI = s->clearI; break;
    case PEXRAClearZ: r->clearZ = s->clearZ; break;
    case PEXRAEchoMode: r->echoMode = s->echoMode, r->attrsChanges |= PEXEchoModeChange; break;
    default: break;
  }
  return ErrorSuccess;
}

// Each item is written in the layout ReadItem consumes, so the two must change together.
void WriteItem(ddWireWriter &out, const ddRenderer *r, int item) {
  if (IsTableItem(item)) return out.Card32(ddIdOf(r->lut[TableTypeOf(item)]));
  if (int slot = NameSetSlot(item); slot >= 0) return out.Card32(ddIdOf(r->ns[slot]));
  switch (item) {
    case PEXRAPipelineContext: out.Card32(r->pipelineContext ? r->pipelineContext->pcId : 0); break;
    case PEXRACurrentPath:
      // A count, then 8 bytes a level: two open structures take 4 + 16 = 20 bytes. The ids are
      // those given to BeginStructure and may name no existing structure.
      out.Card32(r->curPath.count);
      for (uint32_t i = 0; i < r->curPath.count; i++)
        out.Card32(r->curPath.levels[i].structureId), out.Card32(r->curPath.levels[i].offset);
      break;
    case PEXRARendererState: out.Card32(uint32_t(r->state)); break;
    case PEXRAHlhsrMode: out.Card32(r->hlhsrMode); break;
    case PEXRANpcSubvolume:
      out.Floats(r->npcSubvolume.min, 3);
      out.Floats(r->npcSubvolume.max, 3);
      break;
    case PEXRAViewport: ddWriteViewport(out, r->viewport); break;
    case PEXRAClipList: {
      // The clip list and pick start path are used without a null test: ddAllocRenderer makes them
      // and replacements are never null.
      out.Card32(r->clipList->count);
      for (uint32_t i = 0; i < r->clipList->count; i++) {
        const ddDeviceRect &rect = PEXTypedListItems<ddDeviceRect>(r->clipList)[i];
        for (int16_t v : {rect.xmin, rect.ymin, rect.xmax, rect.ymax}) out.Card16(uint16_t(v));
      }
      break;
    }
    case PEXRAPickStartPath: {
      out.Card32(r->pickStartPath->count);
      for (uint32_t i = 0; i < r->pickStartPath->count; i++) {
        const ddPickPathEntry &entry = PEXTypedListItems<ddPickPathEntry>(r->pickStartPath)[i];
        // The structure can be read for its id because each stored entry counts a reference to it.
        out.Card32(entry.structure->sid), out.Card32(entry.offset);
      }
      break;
    }
    case PEXRABackgroundColour: out.Colour(r->backgroundColour); break;
    case PEXRAClearImage: out.Card32(r->clearI); break;
    case PEXRAClearZ: out.Card32(r->clearZ); break;
    case PEXRAEchoMode: out.Card32(r->echoMode); break;
    default: break;
  }
}

}  // namespace

// On failure the error has already been reported through FailRequest; on success the request is
// not finished, which is left to the caller.
int PEXApplyRendererAttributes(PEXClientContext *context, ddRenderer *renderer, uint32_t mask,
                               const uint8_t *values, uint64_t size) {
  ClientRecord *client = context->client;
  // The list's extent by the walk its conversion takes: nothing is read
  // from a list the request cannot hold.
  const PEXConvertProcs asTheyAre = {};
  // The cursor takes writable bytes, hence the cast; the empty procedure table makes the walk
  // measure the list without converting it.
  PEXConvertCursor extent(asTheyAre, const_cast<uint8_t *>(values), size);
  PEXConvertRequestRendererAttributes(extent, mask);
  if (!extent.ok()) return FailRequest(client, extent.error(), 0);
  // Lives across both passes and owns the staged pick path, so a refusal in the first pass frees
  // it with the renderer untouched.
  Staged staged;
  ddWireReader data(values, size);
  // Ascending bit order is the order of the values in the list. A mask of 0x18000000, bits 27 and
  // 28, reads the clear-image word and then the clear-z word. The reader needs no bounds test here
  // because the extent walk has covered the same items.
  for (int item = 0; item < PEXRendererItemCount; item++)
    if (mask >> item & 1)
      if (Refusal r = ReadItem(data, item, &staged); r.error) return FailRequest(client, r.error, r.value);
  // Ids and values are no longer in question here; what can still fail is memory for a reference
  // or for the clip list.
  for (int item = 0; item < PEXRendererItemCount; item++)
    if (mask >> item & 1)
      if (int error = ApplyItem(renderer, item, &staged)) return FailRequest(client, error, 0);
  return ErrorSuccess;
}

int ddWriteRendererAttributes(const ddRenderer *renderer, uint32_t mask, PEXReplyBuffer *reply) {
  ddWireWriter out(reply);
  for (int item = 0; item < PEXRendererItemCount && out.ok(); item++)
    if (mask >> item & 1) WriteItem(out, renderer, item);
  // Tested again after the loop, because a failure while writing the last item would otherwise go
  // unnoticed.
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}
