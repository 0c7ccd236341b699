// The PHIGS workstation requests: creation and freeing, the information
// and dynamics replies, redraws and updates, the workstation's settings,
// postings, the view requests and the two coordinate mappings.  Resources
// are looked up first, in request order.
#include "allocator.h"
#include "client_values.h"
#include "drawable.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/structure_wire.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// The fixed part of the creation request, 76 bytes: the 4-byte header, two ids, 44 bytes of table
// ids, 16 of name set ids and two 16-bit fields. The structs that follow overlay the wire in the
// same way, so the assertion on each size guards against a changed or padded field shifting
// everything after it.
struct CreatePhigsWksRequest {
  PEXRequestHeader header;
  uint32_t wks;
  uint32_t drawable;
  uint32_t tables[11];  // in the order of WireTableTypes
  uint32_t nameSets[4];
  uint16_t bufferMode, unused;
};
static_assert(sizeof(CreatePhigsWksRequest) == 76);

// The table type expected at each position of the request's tables array. LookupTables uses an
// entry twice, to check the type of the table found and as its index in the array handed to the
// workstation, so this order must follow the wire.
constexpr uint16_t WireTableTypes[11] = {PEXMarkerBundleLUT, PEXTextBundleLUT, PEXLineBundleLUT,
                                         PEXInteriorBundleLUT, PEXEdgeBundleLUT, PEXColourLUT,
                                         PEXDepthCueLUT, PEXLightLUT, PEXColourApproxLUT,
                                         PEXPatternLUT, PEXTextFontLUT};
// The order the tables are checked in: line, marker, text, interior, edge,
// colour, light, pattern, text font, depth cue, colour approximation.
constexpr int CheckOrder[11] = {2, 0, 1, 3, 4, 5, 7, 9, 10, 6, 8};

// Also read by two requests whose single id is not a workstation: GetDynamics takes a drawable
// from the wks field and GetWksPostings a structure.
struct WksRequest {
  PEXRequestHeader header;
  uint32_t wks;
};
static_assert(sizeof(WksRequest) == 8);

struct WksValueRequest {  // SetDisplayUpdateMode, SetHlhsrMode, SetWksBufferMode
  PEXRequestHeader header;
  uint32_t wks;
  uint16_t value, unused;
};
static_assert(sizeof(WksValueRequest) == 12);

// The 12 bytes these requests share. GetWksInfo, SetWksWindow and SetWksViewport go on to read
// their own data from byte 12 of the request, so growing this struct would not move those reads.
struct FormatWksRequest {  // GetWksInfo, SetWksWindow, SetWksViewport, MapDCtoWC
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t wks;
};
static_assert(sizeof(FormatWksRequest) == 12);

struct GetViewRepRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, index;
  uint32_t wks;
};
static_assert(sizeof(GetViewRepRequest) == 12);

// Ends at byte 16, where the points begin. A point sent to MapDCtoWC takes 8 bytes and one sent to
// MapWCtoDC takes 12.
struct MapRequest {  // MapDCtoWC (index unused), MapWCtoDC
  PEXRequestHeader header;
  uint16_t floatFormat, index;
  uint32_t wks;
  uint32_t count;
};
static_assert(sizeof(MapRequest) == 16);

// The view itself follows at byte 16 and is passed on undecoded; pad keeps the struct a multiple
// of four bytes so that sizeof gives that offset.
struct SetViewRepRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t wks;
  uint16_t index, pad;
};
static_assert(sizeof(SetViewRepRequest) == 16);

struct SetViewPriorityRequest {
  PEXRequestHeader header;
  uint32_t wks;
  uint16_t index1, index2, priority, unused;
};
static_assert(sizeof(SetViewPriorityRequest) == 16);

struct PostStructureRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t wks;
  uint32_t structure;
  float priority;
};
static_assert(sizeof(PostStructureRequest) == 20);

struct UnpostStructureRequest {
  PEXRequestHeader header;
  uint32_t wks;
  uint32_t structure;
};
static_assert(sizeof(UnpostStructureRequest) == 12);

struct RedrawClipRegionRequest {
  PEXRequestHeader header;
  uint32_t wks;
  uint32_t count;
};
static_assert(sizeof(RedrawClipRegionRequest) == 12);


// Turns an id into its workstation, or fails the request with the PhigsWks error. A handle whose
// wks is still null is refused just like an unknown id, so after a zero return the callers use
// *wks without a test.
int LookupWks(PEXClientContext *context, uint32_t id, ddPhigsWks **wks) {
  auto *handle = static_cast<ddPhigsWksHandle *>(FindResourceByType(id, PEX.phigsWksType));
  *wks = handle ? handle->wks : nullptr;
  return *wks ? ErrorSuccess : FailRequest(context->client, PEXErrorCode(PEXPhigsWksError), id);
}

// The workstation of a request that carries nothing but its id.
int WksOf(PEXClientContext *context, const uint8_t *request, ddPhigsWks **wks) {
  return LookupWks(context, PEXRequestFields<WksRequest>(request).wks, wks);
}

// Searches by resource class rather than by one type, so windows and pixmaps are both found.
// Input-only windows pass here too, which is why creation tests for them separately.
int LookupDrawable(PEXClientContext *context, uint32_t id, DrawableHeader **drawable) {
  *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  return *drawable ? ErrorSuccess : FailRequest(context->client, ErrorBadDrawable, id);
}

// Fills tables, which is indexed by table type and not by wire position: the id in r.tables[0]
// lands in tables[PEXMarkerBundleLUT]. The caller must pass the array zeroed, since an id of 0
// leaves its slot null.
int LookupTables(PEXClientContext *context, const CreatePhigsWksRequest &r, ddLutHandle *tables[]) {
  // The check order decides which id is reported when several are bad. With both the marker id
  // (position 0) and the line id (position 2) wrong, the line id is the one returned, because
  // CheckOrder starts with 2.
  for (int i : CheckOrder) {
    uint32_t id = r.tables[i];
    if (id == 0) continue;
    auto *table = static_cast<ddLutHandle *>(FindResourceByType(id, PEX.lookupTableType));
    // A table of another type gets the same error as a missing one. Without the type test a colour
    // table could end up in the slot of a line bundle table.
    if (!table || table->lutType != WireTableTypes[i])
      return FailRequest(context->client, PEXErrorCode(PEXLookupTableError), id);
    tables[WireTableTypes[i]] = table;
  }
  return ErrorSuccess;
}

// Fills the four name sets in wire order and stops at the first bad id. As with the tables, an id
// of 0 means none and leaves the caller's zeroed slot null.
int LookupNameSets(PEXClientContext *context, const CreatePhigsWksRequest &r, ddNameSetHandle *sets[]) {
  for (int i = 0; i < 4; i++) {
    if (r.nameSets[i] == 0) continue;
    sets[i] = static_cast<ddNameSetHandle *>(FindResourceByType(r.nameSets[i], PEX.nameSetType));
    if (!sets[i]) return FailRequest(context->client, PEXErrorCode(PEXNameSetError), r.nameSets[i]);
  }
  return ErrorSuccess;
}

// The part of the request after its fixed fields: count items of size
// bytes must lie inside it.
bool Holds(PEXClientContext *context, uint64_t fixed, uint64_t count, uint64_t size) {
  // The parameters are 64 bits wide, so a 32-bit count from the wire is widened before it is
  // multiplied. For 3 points of 8 bytes after 16 fixed bytes, the request must reach byte 40.
  return FitsWithin(fixed, count, size, context->currentRequestSize);
}

}  // namespace

// Everything that can be refused is checked before anything is allocated, so the early returns
// have nothing to undo. From the allocation on, each failure undoes the steps before it, until the
// resource table takes over the handle.
int PEXHandleCreatePhigsWks(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<CreatePhigsWksRequest>(request);
  ClientRecord *client = context->client;
  if (!IsNewIdAcceptable(r.wks, client)) return FailRequest(client, ErrorBadIDChoice, r.wks);
  DrawableHeader *drawable;
  if (int error = LookupDrawable(context, r.drawable, &drawable)) return error;
  // One slot more than there are table types, because the type constants themselves are the
  // indices. Zeroing marks the tables and name sets that the request leaves out.
  ddLutHandle *tables[PEXLutTypeCount + 1] = {};
  ddNameSetHandle *sets[4] = {};
  if (int error = LookupTables(context, r, tables)) return error;
  if (int error = LookupNameSets(context, r, sets)) return error;
  // Tested after the tables and name sets, so a request with both an input-only window and a bad
  // table id reports the table. The drawable's own type and its window class are each enough to
  // refuse it.
  if (drawable->type == DrawableInputOnlyWindow || drawable->windowClass == WindowClassInputOnly)
    return FailRequest(client, ErrorBadMatch, r.drawable);
  if (r.bufferMode > 1) return FailRequest(client, ErrorBadValue, r.bufferMode);
  auto *handle = static_cast<ddPhigsWksHandle *>(ServerAllocZeroed(sizeof(ddPhigsWksHandle)));
  if (!handle) return ErrorBadAlloc;
  *handle = {r.wks, nullptr, r.drawable};
  // The handle joins the drawable's list before its workstation exists. A nonzero result means it
  // did not join, so freeing the handle is all the cleanup needed.
  if (ddAddToWksDrawableList(handle, drawable)) {
    ServerFree(handle);
    return ErrorBadAlloc;
  }
  // On failure the handle must leave the drawable's list before it is freed; in the other order
  // the list would be left pointing at freed memory.
  if (int error = ddCreatePhigsWks(drawable, client, tables, sets, r.bufferMode, handle)) {
    ddRemoveFromWksDrawableList(handle);
    ServerFree(handle);
    return FailRequest(context->client, error, 0);
  }
  // A failed AddResource has already deleted the workstation.
  if (!AddResource(r.wks, PEX.phigsWksType, handle)) return ErrorBadAlloc;
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleFreePhigsWks(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  // The pointer is not used further; the lookup proves that the id names a workstation.
  // ReleaseResource is given no type to match, so without this step an id of some other resource
  // would reach it.
  if (int error = WksOf(context, request, &wks)) return error;
  ReleaseResource(PEXRequestFields<WksRequest>(request).wks, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleGetWksInfo(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<FormatWksRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  // The two mask words lie straight after the 12 fixed bytes and choose what ddGetWksInfo puts
  // into the reply.
  const uint32_t mask[2] = {PEXLoad32(request + 12), PEXLoad32(request + 16)};
  PEXReplyBuffer *reply = PEXStartReply();
  if (int error = ddGetWksInfo(wks, mask, reply)) return FailRequest(context->client, error, 0);
  return PEXSendReply(context);
}

// The drawable has to exist but is not examined further: every drawable gets the same answer, a 1
// in each of the PEXWksDynamicsCount bytes from byte 8 of the reply.
int PEXHandleGetDynamics(PEXClientContext *context, uint8_t *request) {
  DrawableHeader *drawable;
  if (int error = LookupDrawable(context, PEXRequestFields<WksRequest>(request).wks, &drawable)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  for (int i = 0; i < PEXWksDynamicsCount; i++) reply->data[8 + i] = 1;
  return PEXSendReply(context);
}

int PEXHandleRedrawAllStructures(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  if (int error = WksOf(context, request, &wks)) return error;
  if (int error = ddRedrawAllStructures(wks)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleUpdateWorkstation(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  if (int error = WksOf(context, request, &wks)) return error;
  if (int error = ddUpdateWorkstation(wks)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

// The id check is the whole of the work: a good id succeeds with the workstation untouched, a bad
// one still gets its error.
int PEXHandleExecuteDeferredActions(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  if (int error = WksOf(context, request, &wks)) return error;
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleRedrawClipRegion(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RedrawClipRegionRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  // Must come before the call, which is handed the client's count and a pointer into the request.
  // A count larger than the data sent would make it read past the request's end.
  if (!Holds(context, sizeof r, r.count, sizeof(ddDeviceRect))) return ErrorBadLength;
  if (int error = ddRedrawClipRegion(wks, r.count, request + sizeof r)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetDisplayUpdateMode(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<WksValueRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  // The mode goes on as it came; its range is left to ddSetDisplayUpdateMode, whose nonzero result
  // becomes the request's error. The HLHSR and buffer mode handlers work the same way.
  if (int error = ddSetDisplayUpdateMode(wks, r.value)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetHlhsrMode(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<WksValueRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  if (int error = ddSetHlhsrMode(wks, r.value)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetWksBufferMode(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<WksValueRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  if (int error = ddSetWksBufferMode(wks, r.value)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetWksWindow(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  if (int error = LookupWks(context, PEXRequestFields<FormatWksRequest>(request).wks, &wks)) return error;
  ddNpcSubvolume window;
  // The three minima come first and then the three maxima, not in pairs. For i = 1 the minimum is
  // at byte 16 and the maximum at byte 28.
  for (int i = 0; i < 3; i++) {
    window.min[i] = PEXLoadFloat(request + 12 + 4 * i);
    window.max[i] = PEXLoadFloat(request + 24 + 4 * i);
  }
  if (int error = ddSetWksWindow(wks, window)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetWksViewport(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  if (int error = LookupWks(context, PEXRequestFields<FormatWksRequest>(request).wks, &wks)) return error;
  const uint8_t *v = request + 12;
  // Two corners of 8 bytes each, a pair of 16-bit integers and a float, then a single byte at
  // v[16], which is byte 28 of the request. The casts to int16_t restore the sign: 0xFFFF arrives
  // as -1, where the unsigned value would be 65535.
  ddRendererViewport viewport = {int16_t(PEXLoad16(v)),      int16_t(PEXLoad16(v + 2)), PEXLoadFloat(v + 4),
                                 int16_t(PEXLoad16(v + 8)),  int16_t(PEXLoad16(v + 10)), PEXLoadFloat(v + 12),
                                 v[16]};
  if (int error = ddSetWksViewport(wks, viewport)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandlePostStructure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PostStructureRequest>(request);
  ddPhigsWks *wks;
  // The workstation is looked up before the structure, so when both ids are bad the client hears
  // of the workstation. Unposting keeps the same order.
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  ddStructureHandle *structure;
  if (int error = PEXLookupStructure(context, r.structure, &structure)) return error;
  if (int error = ddPostStructure(wks, structure, r.priority)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleUnpostStructure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<UnpostStructureRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  ddStructureHandle *structure;
  if (int error = PEXLookupStructure(context, r.structure, &structure)) return error;
  if (int error = ddUnpostStructure(wks, structure)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleUnpostAllStructures(PEXClientContext *context, uint8_t *request) {
  ddPhigsWks *wks;
  if (int error = WksOf(context, request, &wks)) return error;
  // This call reports no status, so a bad workstation id is the one way the request can fail.
  ddUnpostAllStructures(wks);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleGetWksPostings(PEXClientContext *context, uint8_t *request) {
  ddStructureHandle *structure;
  // The wks field holds a structure id in this request. The answer is read from the structure's
  // own list of the workstations it is posted to, so no search through workstations is needed.
  if (int error = PEXLookupStructure(context, PEXRequestFields<WksRequest>(request).wks, &structure)) return error;
  const PEXTypedList *posted = structure->pStruct->wksPostedTo;
  PEXReplyBuffer *reply = PEXStartReply();
  // Room for every id is taken at once, with the size worked out in 64 bits so that a large count
  // cannot wrap. Three postings take 12 bytes, with ids stored at 0, 4 and 8.
  uint8_t *at = PEXReplyAppend(reply, 4 * uint64_t(posted->count));
  if (!at) return ErrorBadAlloc;
  for (uint32_t i = 0; i < posted->count; i++) {
    ddPhigsWks *wks = PEXTypedListItems<ddPhigsWks *>(posted)[i];
    // The list holds workstation pointers, which mean nothing to a client; the way back to the id
    // is through the workstation's handle.
    PEXStore32(at + 4 * i, wks->handle->wksId);
  }
  return PEXSendReply(context);
}

int PEXHandleGetViewRep(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<GetViewRepRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  if (int error = ddGetViewRep(wks, r.index, reply)) return FailRequest(context->client, error, 0);
  return PEXSendReply(context);
}

int PEXHandleSetViewRep(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<SetViewRepRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  // The view data is passed on as raw request bytes from byte 16, so decoding it and judging the
  // index are both up to ddSetViewRep.
  if (int error = ddSetViewRep(wks, r.index, request + sizeof r)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetViewPriority(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<SetViewPriorityRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  if (int error = ddSetViewPriority(wks, r.index1, r.index2, r.priority)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

// Both mappings bound their counts by the request and size their replies
// in 64 bits before anything is written.
int PEXHandleMapDCtoWC(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<MapRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  // An incoming point takes 8 bytes and its answer 12, so the reply can outgrow the request.
  // Bounding the count here also bounds the room reserved below.
  if (!Holds(context, sizeof r, r.count, 8)) return ErrorBadLength;
  PEXReplyBuffer *reply = PEXStartReply();
  CheckedSize bytes = CheckedSize(r.count) * 12;
  // A size over the reply limit and a failed append both give null, so the one test below turns
  // either into BadAlloc.
  uint8_t *out = bytes.fits(PEXMaxReplyBytes) ? PEXReplyAppend(reply, bytes.value()) : nullptr;
  if (!out) return ErrorBadAlloc;
  uint16_t view = 0;
  uint32_t returned = 0;
  if (int error = ddMapDCtoWC(wks, r.count, request + sizeof r, &view, &returned, out)) return FailRequest(context->client, error, 0);
  // Room was reserved for every point, but fewer may come back, so the reply is cut to what was
  // written. With 5 points sent and 3 returned, 60 bytes were reserved and 36 are kept. This
  // relies on returned never exceeding r.count.
  reply->writePosition = out + 12 * uint64_t(returned);
  reply->dataLength = 12 * returned;
  PEXStore16(reply->data + 8, view);
  PEXStore32(reply->data + 12, returned);
  return PEXSendReply(context);
}

int PEXHandleMapWCtoDC(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<MapRequest>(request);
  ddPhigsWks *wks;
  if (int error = LookupWks(context, r.wks, &wks)) return error;
  // The sizes are the reverse of MapDCtoWC: 12 bytes in and 8 out for each point.
  if (!Holds(context, sizeof r, r.count, 12)) return ErrorBadLength;
  PEXReplyBuffer *reply = PEXStartReply();
  CheckedSize bytes = CheckedSize(r.count) * 8;
  uint8_t *out = bytes.fits(PEXMaxReplyBytes) ? PEXReplyAppend(reply, bytes.value()) : nullptr;
  if (!out) return ErrorBadAlloc;
  uint32_t returned = 0;
  // The view is chosen by the client through r.index, whereas MapDCtoWC finds one and reports it;
  // so this reply carries just the count at byte 12.
  if (int error = ddMapWCtoDC(wks, r.count, request + sizeof r, r.index, &returned, out))
    return FailRequest(context->client, error, 0);
  // Cuts the reply to the points returned, as in MapDCtoWC, at 8 bytes each.
  reply->writePosition = out + 8 * uint64_t(returned);
  reply->dataLength = 8 * returned;
  PEXStore32(reply->data + 12, returned);
  return PEXSendReply(context);
}
