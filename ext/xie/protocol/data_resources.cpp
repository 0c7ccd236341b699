// LUT, Photomap and ROI resources: created empty, filled and read by
// photoflo exports and imports, destroyed by their requests or with their
// client; QueryPhotomap tells what a photomap holds.
#include "ext/extension_requests.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"
#include "request_io.h"
#include "wire_layouts.h"

namespace {

// An 8-byte head, 4 bytes of class, type and technique, and nine 32-bit values: 8 + 4 + 36 = 48
// bytes.
struct QueryPhotomapReply {
  uint8_t type, populated;
  uint16_t sequence;
  uint32_t length;
  uint8_t dataClass, dataType;
  uint16_t decodeTechnique;
  uint32_t widths[3], heights[3], levels[3];
};
static_assert(sizeof(QueryPhotomapReply) == 48);
// Starts after the 8-byte head: two bytes, one 16-bit field and nine 32-bit fields, 40 bytes in
// all. It must list the fields in struct order, since it is what the reply is written by.
constexpr char QueryPhotomapLayout[] = "bbslllllllll";
static_assert(LayoutDescribes(QueryPhotomapLayout, 8, sizeof(QueryPhotomapReply),
                              {WIRE_FIELD(QueryPhotomapReply, dataClass), WIRE_FIELD(QueryPhotomapReply, dataType),
                               WIRE_FIELD(QueryPhotomapReply, decodeTechnique),
                               WIRE_FIELD(QueryPhotomapReply, widths[0]), WIRE_FIELD(QueryPhotomapReply, widths[1]),
                               WIRE_FIELD(QueryPhotomapReply, widths[2]), WIRE_FIELD(QueryPhotomapReply, heights[0]),
                               WIRE_FIELD(QueryPhotomapReply, heights[1]), WIRE_FIELD(QueryPhotomapReply, heights[2]),
                               WIRE_FIELD(QueryPhotomapReply, levels[0]), WIRE_FIELD(QueryPhotomapReply, levels[1]),
                               WIRE_FIELD(QueryPhotomapReply, levels[2])}));

// Create: an acceptable ID, an empty record with one reference, the
// resource.
template <typename Resource>
int CreateResource(ClientRecord *client, ResourceType type) {
  // Two words are the whole request: the 4-byte request head and the resource ID at byte 4.
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  // Zeroed memory is what makes the new record empty: a photomap's bandCount of 0 is read as "not
  // populated" by the query, and its null pointers are skipped on deletion.
  auto *record = XieAllocZeroed<Resource>();
  if (!record) return FailRequest(client, ErrorBadAlloc, id);
  record->id = id;
  // This reference belongs to the resource table entry. It is set before AddResource so that the
  // record is complete when it becomes reachable by ID.
  record->refCount = 1;
  if (!AddResource(id, type, record)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}

// Serves the three destroy requests; `code` names the extension error for an ID that is not of the
// given type. That error is sent here, so the request itself still finishes with ErrorSuccess.
int DestroyResource(ClientRecord *client, ResourceType type, XieErrorCode code) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  // Releasing the resource takes away one reference in the type's delete procedure, so a record
  // held elsewhere, such as by a running photoflo, is not freed yet.
  if (FindResourceByType(id, type))
    ReleaseResourceOfType(id, type, false);
  else
    XieSendResourceError(client, code, id);
  return FinishRequest(client, ErrorSuccess);
}

}  // namespace

// Frees on the last reference only, and the strip lists before the record, because the list heads
// lie inside it.
int XieDeleteLUT(void *value, ResourceId) {
  auto *lut = static_cast<LUT *>(value);
  if (lut->refCount-- != 1) return 0;
  for (XieLink &strips : lut->strips) XieFreeStripList(&strips);
  XieCountedFree(lut);
  return 0;
}

// The last reference frees the decode parameters and extra data along with the strips of each
// band. A photomap that was never filled takes the same path, as XieCountedFree ignores null.
int XieDeletePhotomap(void *value, ResourceId) {
  auto *photomap = static_cast<Photomap *>(value);
  if (photomap->refCount-- != 1) return 0;
  // The photomap owns this block, and it has to come from the counted allocator: freeing it here
  // lowers the count of outstanding blocks.
  XieCountedFree(photomap->decodeParams);
  XieCountedFree(photomap->extraData);
  for (XieLink &strips : photomap->strips) XieFreeStripList(&strips);
  XieCountedFree(photomap);
  return 0;
}

// Works as the LUT and photomap procedures do, with a single strip list in place of one per band.
int XieDeleteROI(void *value, ResourceId) {
  auto *roi = static_cast<ROI *>(value);
  if (roi->refCount-- != 1) return 0;
  XieFreeStripList(&roi->strips);
  XieCountedFree(roi);
  return 0;
}

int XieHandleCreateLUT(ClientRecord *client) { return CreateResource<LUT>(client, Xie.lutType); }
int XieHandleDestroyLUT(ClientRecord *client) { return DestroyResource(client, Xie.lutType, XieErrorLUT); }
int XieHandleCreatePhotomap(ClientRecord *client) { return CreateResource<Photomap>(client, Xie.photomapType); }
int XieHandleDestroyPhotomap(ClientRecord *client) {
  return DestroyResource(client, Xie.photomapType, XieErrorPhotomap);
}
int XieHandleCreateROI(ClientRecord *client) { return CreateResource<ROI>(client, Xie.roiType); }
int XieHandleDestroyROI(ClientRecord *client) { return DestroyResource(client, Xie.roiType, XieErrorROI); }

// An unknown ID gets the extension's Photomap error and no reply; an empty photomap does get a
// reply, with the fields below left as ReplyFor set them.
int XieHandleQueryPhotomap(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  auto *photomap = static_cast<Photomap *>(FindResourceByType(id, Xie.photomapType));
  if (!photomap) {
    XieSendResourceError(client, XieErrorPhotomap, id);
    return FinishRequest(client, ErrorSuccess);
  }
  // The 4 is the reply's length in words beyond the basic 32 bytes: (48 - 32) / 4.
  auto reply = ReplyFor<QueryPhotomapReply>(client, 4);
  // A band count of 0 marks a photomap without data, whose class, technique and formats mean
  // nothing yet.
  if (photomap->bandCount) {
    reply.populated = 1;
    reply.dataClass = photomap->dataClass;
    reply.dataType = photomap->dataType;
    reply.decodeTechnique = photomap->decodeTechnique;
    // A triple-band image stored as one interleaved band keeps the formats
    // of bands 1 and 2 too: report all three.
    int bands = photomap->dataClass == PhotomapTripleBand ? 3 : 1;
    for (int b = 0; b < bands; b++) {
      reply.widths[b] = photomap->formats[b].width;
      reply.heights[b] = photomap->formats[b].height;
      reply.levels[b] = photomap->formats[b].levels;
    }
  }
  WriteExtensionReply(client, &reply, sizeof reply, QueryPhotomapLayout);
  return FinishRequest(client, ErrorSuccess);
}
