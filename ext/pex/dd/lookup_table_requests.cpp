// The lookup-table requests: CreateLookupTable, CopyLookupTable,
// FreeLookupTable, GetTableInfo, GetPredefinedEntries, GetDefinedIndices,
// GetTableEntry, GetTableEntries, SetTableEntries and DeleteTableEntries.
// Resources are looked up in request order; the font ids of text-font
// entries are all checked before anything is stored.
#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// Turns client requests on lookup tables into calls on the device layer. A handler reads its
// fields through one of the layouts below, resolves the ids to a handle or drawable, and passes
// these to the matching dd function. Queries that return indices or entries start a reply buffer,
// let the device layer append to it, then store the fixed fields by byte offset and send it.
// Errors are reported through FailRequest, whose result the handler returns. Type numbers from a
// request are checked here, because the device layer indexes a procedure table with them.
struct CreateLookupTableRequest {
  PEXRequestHeader header;
  uint32_t drawableExample;
  uint32_t lut;
  uint16_t tableType;
  uint16_t unused;
};
// The layout must match the request's bytes exactly: 4 for the header, two 4-byte ids and two
// 2-byte fields make 16. Padding that changed the size would stop the build here rather than shift
// the fields.
static_assert(sizeof(CreateLookupTableRequest) == 16);

struct CopyLookupTableRequest {
  PEXRequestHeader header;
  uint32_t source;
  uint32_t destination;
};
static_assert(sizeof(CopyLookupTableRequest) == 12);

// Shared by the two requests that carry nothing but a table id, FreeLookupTable and
// GetDefinedIndices.
struct LookupTableRequest {
  PEXRequestHeader header;
  uint32_t lut;
};
static_assert(sizeof(LookupTableRequest) == 8);

struct GetTableInfoRequest {
  PEXRequestHeader header;
  uint32_t drawableExample;
  uint16_t tableType;
  uint16_t unused;
};
static_assert(sizeof(GetTableInfoRequest) == 12);

struct GetPredefinedEntriesRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t unused;
  uint32_t drawableExample;
  uint16_t tableType;
  uint16_t start;
  uint16_t count;
  uint16_t unused2;
};
static_assert(sizeof(GetPredefinedEntriesRequest) == 20);

struct GetTableEntryRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t valueType;
  uint32_t lut;
  uint16_t index;
  uint16_t unused;
};
static_assert(sizeof(GetTableEntryRequest) == 16);

// GetTableEntries and SetTableEntries.
struct TableEntriesRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t valueType;  // unused by SetTableEntries
  uint32_t lut;
  uint16_t start;
  uint16_t count;
};
static_assert(sizeof(TableEntriesRequest) == 16);

struct DeleteTableEntriesRequest {
  PEXRequestHeader header;
  uint32_t lut;
  uint16_t start;
  uint16_t count;
};
static_assert(sizeof(DeleteTableEntriesRequest) == 12);

// Looks up by class, so a window or a pixmap will do as the example drawable; null when the id
// names neither.
DrawableHeader *FindDrawable(uint32_t id) {
  return static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
}

// Looks up by exact type, so an id of another kind of resource gives null just as an unknown id
// does, and the caller answers with the lookup-table error.
ddLutHandle *FindTable(uint32_t id) {
  return static_cast<ddLutHandle *>(FindResourceByType(id, PEX.lookupTableType));
}

int TableError(ClientRecord *client, uint32_t id) {
  return FailRequest(client, PEXErrorCode(PEXLookupTableError), id);
}

// The table type and example drawable of CreateLookupTable, GetTableInfo
// and GetPredefinedEntries: 0, or the error with the client's value set.
int CheckTypeAndDrawable(ClientRecord *client, uint16_t type, uint32_t drawableId, DrawableHeader **drawable) {
  // The type is tested before the drawable, so a request with both wrong reports BadValue. The
  // callers return whatever comes back unless it is 0.
  if (!ddIsLutType(type)) return FailRequest(client, ErrorBadValue, type);
  if (!(*drawable = FindDrawable(drawableId))) return FailRequest(client, ErrorBadDrawable, drawableId);
  return ErrorSuccess;
}

// Every font id of count text-font entries (known to lie in the request)
// names a font: 0, or the Font error with the first id that does not.
int CheckFontIds(ClientRecord *client, const uint8_t *entries, uint64_t size, uint32_t count) {
  ddWireReader data(entries, size);
  for (uint32_t i = 0; i < count && data.ok(); i++) {
    // An entry is a font count followed by that many 4-byte ids: a count of 3 takes 4 + 12 = 16
    // bytes, and a count of 0 takes 4 and has nothing to check.
    uint32_t numFonts = data.Card32();
    // A count that the remaining bytes cannot hold ends the walk without an error. The caller has
    // already measured the entries, so this merely bounds the inner loop.
    if (!data.Holds(numFonts, 4)) break;
    for (uint32_t f = 0; f < numFonts; f++) {
      uint32_t id = data.Card32();
      if (!FindResourceByType(id, PEX.fontType)) return FailRequest(client, PEXErrorCode(PEXFontError), id);
    }
  }
  return ErrorSuccess;
}

}  // namespace

int PEXHandleCreateLookupTable(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<CreateLookupTableRequest>(request);
  ClientRecord *client = context->client;
  // CheckTypeAndDrawable does not fit here because the new id is tested between the type and the
  // drawable: a request with a bad id and a bad drawable reports BadIDChoice.
  if (!ddIsLutType(fields.tableType)) return FailRequest(client, ErrorBadValue, fields.tableType);
  if (!IsNewIdAcceptable(fields.lut, client)) return FailRequest(client, ErrorBadIDChoice, fields.lut);
  DrawableHeader *drawable = FindDrawable(fields.drawableExample);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, fields.drawableExample);
  auto *handle = static_cast<ddLutHandle *>(ServerAllocZeroed(sizeof(ddLutHandle)));
  if (!handle) return FailRequest(client, ErrorBadAlloc, 0);
  *handle = {fields.lut, fields.tableType, nullptr};
  // On failure ddCreateLookupTable has already freed the header and its lists, so the handle is
  // all that is left to free.
  if (int error = ddCreateLookupTable(drawable, handle)) {
    ServerFree(handle);
    return FailRequest(client, error, 0);
  }
  // A failed AddResource has already released the table.
  if (!AddResource(fields.lut, PEX.lookupTableType, handle)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleCopyLookupTable(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<CopyLookupTableRequest>(request);
  ClientRecord *client = context->client;
  ddLutHandle *source = FindTable(fields.source);
  if (!source) return TableError(client, fields.source);
  ddLutHandle *destination = FindTable(fields.destination);
  if (!destination) return TableError(client, fields.destination);
  if (int error = ddCopyLookupTable(source, destination)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleFreeLookupTable(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<LookupTableRequest>(request).lut;
  ClientRecord *client = context->client;
  if (id == 0 || !FindTable(id)) return TableError(client, id);
  // Dropping the resource need not destroy the table: ddDeleteLookupTableResource leaves it alive
  // while a workstation or renderer still refers to it, and the ddUpdateLutRefs call that removes
  // the last reference frees it.
  ReleaseResource(id, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleGetTableInfo(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<GetTableInfoRequest>(request);
  ClientRecord *client = context->client;
  DrawableHeader *drawable = nullptr;
  // Must precede ddGetTableInfo, which uses the type as an array index without a check of its own.
  if (int error = CheckTypeAndDrawable(client, fields.tableType, fields.drawableExample, &drawable)) return error;
  ddLutInfo info = {};
  ddGetTableInfo(drawable, fields.tableType, &info);
  PEXReplyBuffer *reply = PEXStartReply();
  // Offsets count from the start of the reply, whose first 8 bytes hold the standard X reply head.
  // The four 16-bit numbers fill bytes 10 to 17.
  PEXStore16(reply->data + 10, info.definableEntries);
  PEXStore16(reply->data + 12, info.numPredefined);
  PEXStore16(reply->data + 14, info.predefinedMin);
  PEXStore16(reply->data + 16, info.predefinedMax);
  return PEXSendReply(context);
}

int PEXHandleGetPredefinedEntries(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<GetPredefinedEntriesRequest>(request);
  ClientRecord *client = context->client;
  DrawableHeader *drawable = nullptr;
  if (int error = CheckTypeAndDrawable(client, fields.tableType, fields.drawableExample, &drawable)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t number = 0;
  // The entries are appended while number stays a local, stored once the call has succeeded. If an
  // entry fails part way, those already written are not sent, since the error takes the place of
  // the reply.
  if (int error = ddGetPredefinedEntries(drawable, fields.tableType, fields.start, fields.count, &number, reply))
    return FailRequest(client, error, 0);
  PEXStore32(reply->data + 12, number);
  return PEXSendReply(context);
}

int PEXHandleGetDefinedIndices(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<LookupTableRequest>(request).lut;
  ClientRecord *client = context->client;
  ddLutHandle *handle = FindTable(id);
  if (!handle) return TableError(client, id);
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t number = 0;
  if (int error = ddGetDefinedIndices(handle, &number, reply)) return FailRequest(client, error, 0);
  // The number sits at byte 8 here, where GetTableEntry puts the status and GetTableEntries the
  // table type.
  PEXStore32(reply->data + 8, number);
  return PEXSendReply(context);
}

int PEXHandleGetTableEntry(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<GetTableEntryRequest>(request);
  ClientRecord *client = context->client;
  ddLutHandle *handle = FindTable(fields.lut);
  if (!handle) return TableError(client, fields.lut);
  PEXReplyBuffer *reply = PEXStartReply();
  uint16_t status = 0;
  if (int error = ddGetTableEntry(handle, fields.index, fields.valueType, &status, reply))
    return FailRequest(client, error, 0);
  PEXStore16(reply->data + 8, status);
  // The request names a table but no type, so this field tells the client how to read the entry.
  PEXStore16(reply->data + 10, handle->lutType);
  return PEXSendReply(context);
}

int PEXHandleGetTableEntries(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<TableEntriesRequest>(request);
  ClientRecord *client = context->client;
  ddLutHandle *handle = FindTable(fields.lut);
  if (!handle) return TableError(client, fields.lut);
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t number = 0;
  // An index without an entry still fills its place with the default, so a successful reply holds
  // as many entries as were asked for.
  if (int error = ddGetTableEntries(handle, fields.start, fields.count, fields.valueType, &number, reply))
    return FailRequest(client, error, 0);
  PEXStore16(reply->data + 8, handle->lutType);
  PEXStore32(reply->data + 12, number);
  return PEXSendReply(context);
}

int PEXHandleSetTableEntries(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<TableEntriesRequest>(request);
  ClientRecord *client = context->client;
  ddLutHandle *handle = FindTable(fields.lut);
  if (!handle) return TableError(client, fields.lut);
  uint8_t *entries = request + sizeof fields;
  // What follows the 16 fixed bytes is entry data: a 56-byte request leaves 40. The subtraction is
  // unsigned and relies on the request being at least 16 bytes long.
  uint64_t size = context->currentRequestSize - sizeof fields;
  // The same walk as the entries' conversion, on entries in server form:
  // every client form gets BadLength for entries the request cannot hold.
  const PEXConvertProcs asTheyAre = {};
  PEXConvertCursor extent(asTheyAre, entries, size);
  PEXConvertRequestLutEntries(extent, handle->lutType, fields.count);
  // This must come before the font check and the store, which both rely on count entries fitting
  // in size. Errors thus surface in a set order: bad length, then a bad font id, then BadValue for
  // the index range from ddSetTableEntries.
  if (!extent.ok()) return FailRequest(client, extent.error(), 0);
  if (handle->lutType == PEXTextFontLUT)
    if (int error = CheckFontIds(client, entries, size, fields.count)) return error;
  if (int error = ddSetTableEntries(handle, fields.start, fields.count, entries, size))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleDeleteTableEntries(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<DeleteTableEntriesRequest>(request);
  ClientRecord *client = context->client;
  ddLutHandle *handle = FindTable(fields.lut);
  if (!handle) return TableError(client, fields.lut);
  // The device layer checks the range; what happens to indexes in it that have no entry is up to
  // the table's own deleteEntries.
  if (int error = ddDeleteTableEntries(handle, fields.start, fields.count)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}
