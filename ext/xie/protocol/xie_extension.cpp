// The image extension's protocol entry: start-up in every server
// generation (resource types, registration, techniques), the per-client
// entries, dispatch on the minor opcode for both byte orders,
// QueryImageExtension, the forgetting of clients that go, and the
// close-down with its leak report.
#include <utility>
#include <vector>

#include "callback_list.h"
#include "connection_setup.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "ext/extension_requests.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"
#include "extension.h"
#include "wire_layouts.h"

// Start-up fills this one shared record with the resource types and the opcode, event and error
// bases. Dispatch then finds the client's row in it by client index and passes the request on with
// a request table. A row is filled on demand and registered as a resource, so deleting that
// resource blanks the row again. The end of a generation releases the extension's remaining
// resources before it reads the allocation counters.
XieState Xie;

namespace {

constexpr char SetUpFailure[] = " could not add Xie as an extension\n";

struct QueryImageExtensionReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t majorVersion, minorVersion;
  uint8_t serviceClass, alignment;
  uint16_t unconstrainedMantissa;
  int32_t unconstrainedMaxExponent, unconstrainedMinExponent;
  uint8_t pad[8];
};
// The fields add up to 32 bytes: 8 of common header, 16 described by the layout string
// (2+2+1+1+2+4+4) and 8 of padding.
static_assert(sizeof(QueryImageExtensionReply) == WirePacketSize);
constexpr char QueryImageExtensionLayout[] = "ssbbsll";
static_assert(LayoutDescribes(QueryImageExtensionLayout, 8, sizeof(QueryImageExtensionReply),
                              {WIRE_FIELD(QueryImageExtensionReply, majorVersion),
                               WIRE_FIELD(QueryImageExtensionReply, minorVersion),
                               WIRE_FIELD(QueryImageExtensionReply, serviceClass),
                               WIRE_FIELD(QueryImageExtensionReply, alignment),
                               WIRE_FIELD(QueryImageExtensionReply, unconstrainedMantissa),
                               WIRE_FIELD(QueryImageExtensionReply, unconstrainedMaxExponent),
                               WIRE_FIELD(QueryImageExtensionReply, unconstrainedMinExponent)}));

constexpr uint8_t FullService = 1;
constexpr uint8_t ArbitraryAlignment = 2;
uint32_t PreferredLevels[4] = {2, 1u << 8, 1u << 16, 1u << 24};

// Needs Xie.resourceClass to be set already: the class bit is merged into the type, which lets
// ExtensionResources recognise all of the extension's types with one mask test.
ResourceType TypeOf(ResourceDeleteProc deleteProc) {
  ResourceType type = AllocResourceType(deleteProc);
  if (!type) FatalServerError(SetUpFailure);
  return type | Xie.resourceClass;
}

void NoteClientState(CallbackList **, void *, void *callData) {
  auto *client = static_cast<ClientRecord *>(callData);
  if (client->state == ClientStateGone) XieClientGone(client);
}

// Minor 1 is QueryImageExtension, whose handler checks the request length before it makes the
// entry itself; it therefore goes through the common table. Other minors need the entry first,
// because their table comes from it.
int Dispatch(ClientRecord *client, bool swapped) {
  uint8_t minor = client->requestBuffer[1];
  const ExtensionRequest *table = XieRequests;
  XieClientEntry &entry = Xie.clients[client->index];
  if (minor != 1) {
    if (!entry.entryId && !XieInitClient(client, 0)) return ErrorBadAlloc;
    table = entry.requests;
  }
  // Stored before the handler runs, so that errors sent during the request name the right minor.
  // XieInitClient leaves this field alone, so the value survives when the handler of minor 1 makes
  // the entry.
  entry.lastMinor = minor;
  return swapped ? DispatchSwappedExtensionRequest(client, table, XieRequestCount)
                 : DispatchExtensionRequest(client, table, XieRequestCount);
}

// Every resource of the extension's types, of every client.
std::vector<std::pair<ResourceId, ResourceType>> ExtensionResources() {
  // IDs and types are gathered into a separate list because releasing a resource changes the
  // buckets being walked here.
  std::vector<std::pair<ResourceId, ResourceType>> found;
  for (ResourceTable &table : ClientResourceTables)
    for (int b = 0; b < table.bucketCount; b++)
      for (ResourceEntry *entry = table.buckets[b]; entry; entry = entry->next)
        if (entry->type & Xie.resourceClass) found.emplace_back(entry->id, entry->type);
  return found;
}

}  // namespace

void XieExtensionInit() {
  // Clears what the previous generation left, client rows included, and puts runBudget back to its
  // default of 128. It must come before the class and types are allocated, or it would wipe them.
  Xie = XieState{};
  Xie.resourceClass = AllocResourceClass();
  if (!Xie.resourceClass) FatalServerError(SetUpFailure);
  Xie.colorListType = TypeOf(XieDeleteColorList);
  Xie.lutType = TypeOf(XieDeleteLUT);
  Xie.photofloType = TypeOf(XieDeletePhotoflo);
  Xie.photomapType = TypeOf(XieDeletePhotomap);
  Xie.photospaceType = TypeOf(XieDeletePhotospace);
  Xie.roiType = TypeOf(XieDeleteROI);
  Xie.clientEntryType = TypeOf(XieDeleteClientEntry);
  ExtensionRecord *extension = RegisterExtension("XIE", XieEventCount, XieErrorCount, XieDispatch, XieDispatchSwapped,
                                                 XieReset, RequestMinorByte);
  if (!extension) FatalServerError(SetUpFailure);
  Xie.majorOpcode = extension->majorOpcode;
  Xie.eventBase = extension->firstEvent;
  Xie.errorBase = extension->firstError;
  // Event codes are relative to the base, so PhotofloDone (code 4) gets its swapper at eventBase +
  // 4.
  for (int code = 0; code < XieEventCount; code++) EventByteSwappers[Xie.eventBase + code] = XieEventSwappers[code];
  if (!XieInitTechniques()) FatalServerError(SetUpFailure);
  RegisterCallback(&ClientStateListeners, NoteClientState, nullptr);
}

int XieDispatch(ClientRecord *client) { return Dispatch(client, false); }
int XieDispatchSwapped(ClientRecord *client) { return Dispatch(client, true); }

const ExtensionRequest *XieSelectRequestTable(uint16_t) { return XieRequests; }

// The resource's value points at the row inside Xie.clients, not at an allocated block. A false
// result makes both callers answer BadAlloc.
bool XieInitClient(ClientRecord *client, uint16_t version) {
  XieClientEntry &entry = Xie.clients[client->index];
  entry.entryId = FakeClientID(client->index);
  entry.requests = XieSelectRequestTable(version);
  entry.version = version;
  return AddResource(entry.entryId, Xie.clientEntryType, &entry);
}

// Frees no memory, since the row belongs to Xie. Zeroing entryId makes the next client with this
// index start with a new entry.
int XieDeleteClientEntry(void *value, ResourceId) {
  *static_cast<XieClientEntry *>(value) = XieClientEntry{};
  return 0;
}

void XieClientGone(ClientRecord *client) {
  XieColorListsForgetClient(client);
  XiePhotoflosForgetClient(client);
}

// Resources of clients kept past their connection still hold their blocks
// at this point; they are released first, so that the report counts only
// what nothing owns.
void XieReset(ExtensionRecord *) {
  for (auto [id, type] : ExtensionResources()) ReleaseResourceOfType(id, type, false);
  for (XieClientEntry &entry : Xie.clients) entry = XieClientEntry{};
  if (XieCounters.allocations) PrintError("XieReset: %d allocs still outstanding.\n", XieCounters.allocations);
  // Strips are counted apart from blocks, and either counter being nonzero is enough for the
  // report.
  if (XieCounters.strips || XieCounters.stripBytes)
    PrintError("XieReset: %d strips with %d data bytes still outstanding.\n", XieCounters.strips,
               XieCounters.stripBytes);
}

int XieBadRequest(ClientRecord *) { return ErrorBadRequest; }

int XieHandleQueryImageExtension(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  if (!Xie.clients[client->index].entryId && !XieInitClient(client, 0)) return ErrorBadAlloc;
  // The 4 is the number of extra words after the fixed reply and must match PreferredLevels: 4
  // words, 16 bytes.
  auto reply = ReplyFor<QueryImageExtensionReply>(client, 4);
  reply.majorVersion = XieMajorVersion;
  reply.minorVersion = XieMinorVersion;
  reply.serviceClass = FullService;
  reply.alignment = ArbitraryAlignment;
  reply.unconstrainedMantissa = 24;
  reply.unconstrainedMaxExponent = 128;
  reply.unconstrainedMinExponent = -126;
  WriteExtensionReply(client, &reply, sizeof reply, QueryImageExtensionLayout);
  // The layout string covers only the fixed reply, so the levels that follow it are swapped
  // separately as 32-bit words.
  if (client->swapped)
    WriteCopySwapped32(client, sizeof PreferredLevels, PreferredLevels);
  else
    client->WriteOutput(client, sizeof PreferredLevels, PreferredLevels);
  return FinishRequest(client, ErrorSuccess);
}
