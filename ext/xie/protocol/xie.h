// The image extension's protocol layer as the rest of the extension sees
// it: its codes (errors, flo error classes, events, element types), the
// per-client entries, the extension's state for one server generation, and
// the start-up, dispatch and close-down entry points.
#pragma once
#include <cstdint>

#include "client.h"
#include "ext/xie/xie_list.h"
#include "resource.h"

struct ExtensionRecord;
struct ExtensionRequest;

constexpr uint16_t XieMajorVersion = 5;
constexpr uint16_t XieMinorVersion = 0;
constexpr int XieEventCount = 5;
constexpr int XieErrorCount = 7;
constexpr int XieRequestCount = 27;  // minor opcodes 0 to 26

// XIE errors: the extension's error base plus these.
enum XieErrorCode : uint8_t {
  XieErrorColorList = 0,
  XieErrorLUT = 1,
  XieErrorPhotoflo = 2,
  XieErrorPhotomap = 3,
  XieErrorPhotospace = 4,
  XieErrorROI = 5,
  XieErrorFlo = 6,
};

// The class byte of a Flo error (0: nothing recorded).
enum FloErrorClass : uint8_t {
  FloErrorNone = 0,
  FloErrorAccess = 1,
  FloErrorAlloc = 2,
  FloErrorColormap = 3,
  FloErrorColorList = 4,
  FloErrorDomain = 5,
  FloErrorDrawable = 6,
  FloErrorElement = 7,
  FloErrorGC = 8,
  FloErrorID = 9,
  FloErrorLength = 10,
  FloErrorLUT = 11,
  FloErrorMatch = 12,
  FloErrorOperator = 13,
  FloErrorPhotomap = 14,
  FloErrorROI = 15,
  FloErrorSource = 16,
  FloErrorTechnique = 17,
  FloErrorValue = 18,
  FloErrorImplementation = 19,
};

// XIE events: the extension's event base plus these.
enum XieEventCode : uint8_t {
  XieEventColorAlloc = 0,
  XieEventDecodeNotify = 1,
  XieEventExportAvailable = 2,
  XieEventImportObscured = 3,
  XieEventPhotofloDone = 4,
};
// PhotofloDone's detail byte.
enum PhotofloOutcome : uint8_t { PhotofloOutcomeDone = 1, PhotofloOutcomeAborted = 2, PhotofloOutcomeError = 3 };

// The element types of the protocol, numbered as on the wire.
enum XieElementType : uint16_t {
  ElementImportClientLUT = 1,
  ElementImportClientPhoto = 2,
  ElementImportClientROI = 3,
  ElementImportDrawable = 4,
  ElementImportDrawablePlane = 5,
  ElementImportLUT = 6,
  ElementImportPhotomap = 7,
  ElementImportROI = 8,
  ElementArithmetic = 9,
  ElementBandCombine = 10,
  ElementBandExtract = 11,
  ElementBandSelect = 12,
  ElementBlend = 13,
  ElementCompare = 14,
  ElementConstrain = 15,
  ElementConvertFromIndex = 16,
  ElementConvertFromRGB = 17,
  ElementConvertToIndex = 18,
  ElementConvertToRGB = 19,
  ElementConvolve = 20,
  ElementDither = 21,
  ElementGeometry = 22,
  ElementLogical = 23,
  ElementMatchHistogram = 24,
  ElementMath = 25,
  ElementPasteUp = 26,
  ElementPoint = 27,
  ElementUnconstrain = 28,
  ElementExportClientHistogram = 29,
  ElementExportClientLUT = 30,
  ElementExportClientPhoto = 31,
  ElementExportClientROI = 32,
  ElementExportDrawable = 33,
  ElementExportDrawablePlane = 34,
  ElementExportLUT = 35,
  ElementExportPhotomap = 36,
  ElementExportROI = 37,
};
constexpr uint16_t XieLastElementType = ElementExportROI;

// One per client index: made with the client's first XIE request and kept
// as a resource of the client, so that it goes when the client does.  The
// one request table carries each request's swapping layout, so it serves
// both byte orders.
struct XieClientEntry {
  uint32_t entryId;  // 0: no entry yet
  const ExtensionRequest *requests;
  uint16_t version;
  uint8_t lastMinor;  // of the client's last XIE request, named by the errors it is sent
};

// Work units (activations, strips moved, the pixels of wide strips and the
// arithmetic that heavy elements charge) a photoflo run may spend in one
// scheduler pass before it goes on from the work queue, so that other
// clients are served in between.
constexpr uint32_t XieDefaultRunBudget = 128;

// The extension's state for one server generation.
struct XieState {
  int32_t majorOpcode;
  int32_t eventBase;
  int32_t errorBase;
  ResourceType resourceClass;
  ResourceType colorListType;
  ResourceType lutType;
  ResourceType photofloType;
  ResourceType photomapType;
  ResourceType photospaceType;
  ResourceType roiType;
  ResourceType clientEntryType;
  XieClientEntry clients[MaxClients];
  // Runs that go on from the work queue (FloRunStates), and whether the
  // work procedure and the block handler that keeps the wait short are in.
  XieLink continuingRuns;
  bool runWorkQueued;
  bool runBlockHandler;
  uint32_t runBudget = XieDefaultRunBudget;
};
extern XieState Xie;

void XieExtensionInit();
int XieDispatch(ClientRecord *client);
int XieDispatchSwapped(ClientRecord *client);
bool XieInitClient(ClientRecord *client, uint16_t version);
int XieDeleteClientEntry(void *value, ResourceId id);
void XieReset(ExtensionRecord *extension);
// Called when a client goes: every record that names it forgets it.
void XieClientGone(ClientRecord *client);

// Visits the value of every resource of a type, of every client.
template <typename Visit>
void XieForEachResourceOfType(ResourceType type, Visit visit) {
  for (ResourceTable &table : ClientResourceTables)
    for (int b = 0; b < table.bucketCount; b++)
      for (ResourceEntry *entry = table.buckets[b]; entry; entry = entry->next)
        if (entry->type == type) visit(entry->value);
}

// The delete procedures of stored photoflos and photospaces, and the
// forgetting of a client that goes by every photoflo: the runs it started
// end as aborted, and it leaves every await list and request.
int XieDeletePhotoflo(void *value, ResourceId id);
int XieDeletePhotospace(void *value, ResourceId id);
void XiePhotoflosForgetClient(ClientRecord *client);

// The request table, by minor opcode (XieRequestCount rows), and the
// version-independent choice of it.
extern const ExtensionRequest XieRequests[XieRequestCount];
const ExtensionRequest *XieSelectRequestTable(uint16_t version);

// Request handlers (plain; the table swaps a byte-swapped client's request
// by its layout first).
int XieBadRequest(ClientRecord *client);
int XieHandleQueryImageExtension(ClientRecord *client);
int XieHandleQueryTechniques(ClientRecord *client);
int XieHandleCreateColorList(ClientRecord *client);
int XieHandleDestroyColorList(ClientRecord *client);
int XieHandlePurgeColorList(ClientRecord *client);
int XieHandleQueryColorList(ClientRecord *client);
int XieHandleCreateLUT(ClientRecord *client);
int XieHandleDestroyLUT(ClientRecord *client);
int XieHandleCreatePhotomap(ClientRecord *client);
int XieHandleDestroyPhotomap(ClientRecord *client);
int XieHandleQueryPhotomap(ClientRecord *client);
int XieHandleCreateROI(ClientRecord *client);
int XieHandleDestroyROI(ClientRecord *client);
int XieHandleCreatePhotoflo(ClientRecord *client);
int XieHandleDestroyPhotoflo(ClientRecord *client);
int XieHandleModifyPhotoflo(ClientRecord *client);
int XieHandleRedefinePhotoflo(ClientRecord *client);
int XieHandleCreatePhotospace(ClientRecord *client);
int XieHandleDestroyPhotospace(ClientRecord *client);
int XieHandleExecuteImmediate(ClientRecord *client);
int XieHandleExecutePhotoflo(ClientRecord *client);
int XieHandlePutClientData(ClientRecord *client);
int XieHandleGetClientData(ClientRecord *client);
int XieHandleQueryPhotoflo(ClientRecord *client);
int XieHandleAwait(ClientRecord *client);
int XieHandleAbort(ClientRecord *client);
