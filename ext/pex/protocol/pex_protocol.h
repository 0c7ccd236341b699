// The 3-D extension's front door: the per-client context with its
// conversion procedures, the opcode table that routes every PEX request
// (format set-up, handler, converter, reply converter), the error and float
// format numbers, and the extension-wide state of one server generation.
#pragma once
#include <cstdint>

#include "client.h"
#include "ext/pex/protocol/float_conversion.h"
#include "resource.h"

struct PEXClientContext;
struct PEXReplyBuffer;
struct ddPEXFont;

// PEX opcodes run from 1 to 104; 0 is refused.
constexpr int PEXOpcodeCount = 105;

// PEX error n goes out as PEX.errorBase + n.
enum PEXErrorNumber : int {
  PEXColorTypeError = 0,
  PEXRendererStateError = 1,
  PEXFloatingPointFormatError = 2,
  PEXLabelError = 3,
  PEXLookupTableError = 4,
  PEXNameSetError = 5,
  PEXPathError = 6,
  PEXFontError = 7,
  PEXPhigsWksError = 8,
  PEXPickMeasureError = 9,
  PEXPipelineContextError = 10,
  PEXRendererError = 11,
  PEXSearchContextError = 12,
  PEXStructureError = 13,
  PEXOutputCommandError = 14,
};
constexpr int PEXErrorCount = 15;

// The float formats a request may name.
enum PEXFloatFormat : uint16_t {
  PEXFormatNone = 0,  // the request carries no format: byte order only
  PEXIeee754_32 = 1,
  PEXDecFFloating = 2,
};

// The id of a resource freed while something still refers to it.
constexpr uint32_t PEXAlreadyFreed = 1;

// A client context's conversion slots; an empty slot leaves its fields as
// they are.
struct PEXConvertProcs {
  PEXFieldProc swap2;
  PEXFieldProc swap4;
  PEXFieldProc convertFloat;
};

// Which procedure of its opcode row a request runs: the native handler, or
// the converter that turns the request into the server's form first.  The
// converting path also converts the replies (and, with the output-command
// tables, the output commands inside requests and replies).
enum class PEXRequestPath : uint8_t { Native, Converting };

// One per client that has sent a PEX request; a resource of the client
// context type under an id from FakeClientID, and the client's slot of
// PEX.contexts while it lives.
struct PEXClientContext {
  ClientRecord *client;
  uint8_t *currentRequest;
  uint32_t currentRequestSize;  // bytes, from the core's request length
  PEXRequestPath path;
  PEXConvertProcs *convertProcs;  // always &procs
  PEXConvertProcs procs;          // client form to server form
  // Server form to client form: the same swaps, and the float mapping of
  // the other direction (IEEE to DEC for a DEC client).
  PEXConvertProcs replyProcs;
  ResourceId id;
};

// A request procedure: a native handler or a converter.  Returns 0 or an X
// error code, with the client's error value set.
using PEXRequestProc = int (*)(PEXClientContext *context, uint8_t *request);
// Converts a reply (header and data) in place into the client's form.
using PEXReplyConverter = void (*)(PEXClientContext *context, const uint8_t *request, uint8_t *reply);
// Chooses the request's path and float conversion; 0 or an X error code.
using PEXFormatSetupProc = int (*)(PEXClientContext *context, const uint8_t *request);

// One row per opcode.  A row without a handler is a request this server
// does not serve yet: it answers BadRequest.
struct PEXOpcodeRow {
  const char *name;
  uint16_t minimumLength;  // bytes of the request's fixed part
  PEXFormatSetupProc setup;
  PEXRequestProc handler = nullptr;
  PEXRequestProc converter = nullptr;          // converts, then calls the handler
  PEXReplyConverter replyConverter = nullptr;  // null for requests without a reply
  // The fixed fields after the header for the generic converter
  // (PEXConvertRequestFixedFields): 'l' 32-bit, 's' 16-bit, 'f' float,
  // 'x' a byte left alone.
  const char *fields = "";
};
extern const PEXOpcodeRow PEXOpcodes[PEXOpcodeCount];

// Everything the extension keeps for one server generation.
struct PEXExtensionState {
  ResourceType structureType;
  ResourceType searchContextType;
  ResourceType rendererType;
  ResourceType pickMeasureType;
  ResourceType phigsWksType;
  ResourceType pipelineContextType;
  ResourceType nameSetType;
  ResourceType lookupTableType;
  ResourceType fontType;
  ResourceType clientContextType;
  ResourceType wksDrawableListType;
  ResourceType resourceClass;
  int32_t majorOpcode;
  int32_t eventBase;
  int32_t errorBase;
  bool registered;
  ddPEXFont *defaultFont;  // "Roman_M", a resource of the server client
  PEXReplyBuffer *replyBuffer;
  // The float format of each client index's last request that named one;
  // cleared when that client's context goes.
  uint16_t storedFloatFormat[MaxClients];
  PEXClientContext *contexts[MaxClients];
};
extern PEXExtensionState PEX;

inline int PEXErrorCode(int number) { return PEX.errorBase + number; }

// Start-up, close-down and the core's entry point.
void PEXExtensionInit();
struct ExtensionRecord;
void PEXCloseDown(ExtensionRecord *extension);
int PEXDispatch(ClientRecord *client);

// Client contexts.
PEXClientContext *PEXCreateClientContext(ClientRecord *client);
int PEXDeleteClientContextResource(void *context, ResourceId id);

// Format set-up: the three procedures of the opcode table's setup column.
int PEXSetupByteOrder(PEXClientContext *context, const uint8_t *request);
int PEXSetupFloatFormat(PEXClientContext *context, const uint8_t *request);
int PEXSetupStoredFloatFormat(PEXClientContext *context, const uint8_t *request);

// The event MaxHitsReached: sent to a client for a renderer; returns the
// client's state (0 while it is healthy).  PEXSwapEvent is its swapper.
struct WireEvent;
int ddSendPEXEvent(ClientRecord *client, uint32_t rendererId);
void PEXSwapEvent(const WireEvent *from, WireEvent *to);
