// The photoflo graph: the Photoflo with its elements, each element's inputs
// and the formats that flow along its edges; building a graph from a
// request's element list, linking inputs to sources in execution order,
// replacing elements, the validation pass and freeing.  Element types plug
// in through the create table (one Define procedure per type) and their
// ElementCheckOps; implementations through the ElementOps vector.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ext/xie/protocol/xie.h"
#include "ext/xie/xie_list.h"
#include "x_protocol.h"

struct ClientRecord;
struct Photoflo;
struct FloElement;
struct ElementPrivate;
struct FloRunState;
struct FloManagerOps;
struct FloClientDataOps;
struct FloSchedulerOps;
struct StripOps;
struct Photospace;
struct TechniqueEntry;

// BandFormat classes.  Below 16 constrained, below 32 canonical pixels.
enum BandClass : uint8_t {
  BandClassBit = 1,
  BandClassByte = 2,
  BandClassPair = 3,
  BandClassQuad = 4,
  BandClassUnconstrained = 16,
  BandClassLUT = 32,
  BandClassROI = 64,
  BandClassStream = 128,
};
inline bool IsPixelClass(uint8_t dataClass) { return dataClass < BandClassLUT; }
inline bool IsDomainClass(uint8_t dataClass) { return (dataClass & 0xBE) == 0; }

struct BandFormat {
  uint8_t dataClass;   // BandClass
  uint8_t band;        // 0 to 2
  uint8_t interleave;  // 1: the three bands travel in this one (encoded data)
  uint8_t depth;       // bits per value
  uint32_t width;
  uint32_t height;  // lines; a LUT band's length
  uint32_t levels;  // 0 for unconstrained data
  uint32_t stride;  // bits per pixel in memory
  uint32_t pitch;   // bits per line, a multiple of 32 for pixel data
};

// One input of an element.  Input 0 is the main source; an optional
// process domain is always the last.
struct ElementInput {
  uint8_t bandCount;  // set by validation
  uint8_t index;
  uint16_t srcTag;  // 0: an optional input left out
  FloElement *srcElement;
  FloElement *owner;
  ElementInput *nextConsumer;  // the next input reading the same source
  BandFormat formats[3];
};

// Per element type: run before each execution (non-zero: valid) and, for
// the types that keep something past a run, after it.
struct ElementCheckOps {
  int (*validate)(Photoflo *flo, FloElement *element);
  int (*conclude)(Photoflo *flo, FloElement *element, int ok);
};

// An implementation, copied into the element when the flo is linked.
struct ElementOps {
  int (*create)(Photoflo *flo, FloElement *element);
  int (*initialize)(Photoflo *flo, FloElement *element);
  int (*activate)(Photoflo *flo, FloElement *element, ElementPrivate *ep);
  int (*reset)(Photoflo *flo, FloElement *element);
  int (*destroy)(Photoflo *flo, FloElement *element);
};

// FloElement flags.
enum ElementFlags : uint8_t {
  ElementIsImport = 0x01,
  ElementIsProcess = 0x02,
  ElementIsExport = 0x04,
  ElementIsClientExport = 0x08,
  ElementIsClientImport = 0x10,
  ElementChanged = 0x20,
  ElementBeingLinked = 0x40,
};

// A parameter block begins with its size in bytes; the rest is the element
// type's own record, sized by sizeof.
struct XieParamHeader {
  uint32_t size;
};

// One element; `next` (the execList link) is null while it is not linked.
struct FloElement : XieLink {
  FloElement *chain;    // imports: the next import; exports: the one before
  uint8_t *definition;  // the protocol element in host byte order
  uint32_t definitionSize;
  void *params;      // XieParamHeader first, or null
  void *techParams;  // made by the technique's copy procedure, or null
  const TechniqueEntry *technique;
  uint16_t techniqueWords;     // the technique's parameter words as sent
  ElementPrivate *runPrivate;  // while the flo is linked
  ElementInput *inputs;
  uint16_t inputCount;
  uint16_t phototag;
  uint8_t flags;        // ElementFlags
  uint8_t unitSize[3];  // per output band: client data unit in bytes, 0 plain bytes
  const ElementCheckOps *checkOps;
  ElementOps ops;
  ElementInput *consumers;  // first input that reads this element
  uint8_t exportPending;    // band masks of an export (the strip manager)
  uint8_t dataAvailable;
  uint8_t bandCount;     // output bands, 1 to 3
  XieLink outStrips[3];  // an export's collected strips, per band
  BandFormat outFormats[3];
};

// The Flo error record and the event record, laid out as sent.
struct FloErrorRecord {
  uint8_t type, code;
  uint16_t sequence;
  uint32_t floId;
  uint16_t minorOpcode;
  uint8_t majorOpcode;
  uint8_t floErrorClass;  // FloErrorClass; 0 nothing recorded
  uint32_t spaceId;
  uint16_t phototag;
  uint16_t elementType;
  uint8_t specific[12];  // the class's own field at byte 20
};
static_assert(sizeof(FloErrorRecord) == WirePacketSize);
static_assert(offsetof(FloErrorRecord, specific) == 20);

struct XieEventRecord {
  uint8_t type, detail;
  uint16_t sequence;
  uint32_t time;
  uint32_t spaceId;
  uint32_t floId;
  uint16_t phototag;
  uint16_t elementType;
  uint8_t fields[12];  // the event's own fields from byte 20
};
static_assert(sizeof(XieEventRecord) == WirePacketSize);
static_assert(offsetof(XieEventRecord, fields) == 20);

// Photoflo flags.
enum PhotofloFlags : uint8_t {
  PhotofloActive = 0x01,
  PhotofloChanged = 0x02,
  PhotofloNotify = 0x04,
  PhotofloAborted = 0x08,
};

// One photoflo, its element pointers right behind it.
struct Photoflo : XieLink {  // the photospace's list of immediate flos
  ClientRecord *runClient;
  ClientRecord *reqClient;
  ClientRecord **awaitClients;
  uint32_t awaitCount;
  uint32_t floId;
  uint32_t spaceId;  // 0: a stored photoflo
  Photospace *space;
  FloRunState *runState;
  const FloManagerOps *managerOps;
  const FloClientDataOps *clientDataOps;
  const FloSchedulerOps *schedulerOps;
  const StripOps *stripOps;
  XieLink execList;       // FloElements in execution order
  FloElement **elements;  // by phototag, 1 to elementCount
  uint16_t elementCount;
  uint8_t flags;  // PhotofloFlags
  XieEventRecord event;
  FloErrorRecord error;
};

inline bool FloFailed(const Photoflo *flo) { return flo->error.floErrorClass != FloErrorNone; }

// Fields of an element's definition (host byte order) at a byte offset
// inside its type's fixed part.
uint16_t XieField16(const FloElement *element, uint32_t offset);
uint32_t XieField32(const FloElement *element, uint32_t offset);

// The element type of an element's definition (its first 16-bit field).
uint16_t XieElementTypeOf(const FloElement *element);
// The 16-bit type and length (in words) of a protocol element in host order.
uint16_t XieProtocolElementType(const uint8_t *element);
uint16_t XieProtocolElementLength(const uint8_t *element);

// A Define procedure: (flo, phototag, protocol element with its header in
// host order and at least its length's words readable) -> the new element,
// or null with a flo error recorded.
using ElementDefineProc = FloElement *(*)(Photoflo *flo, uint16_t phototag, const uint8_t *element);
// The create table, by element type 0 to XieLastElementType.  Tests may
// point XieElementDefines at a table of their own.
extern const ElementDefineProc XieStandardElementDefines[XieLastElementType + 1];
extern const ElementDefineProc *XieElementDefines;
FloElement *DefineBadElement(Photoflo *flo, uint16_t phototag, const uint8_t *element);

// Builds a flo from `count` elements in `bytes` bytes of the request
// (client's byte order; a swapped client's elements are swapped in place as
// they are read, never past `bytes`).  Null when the flo record cannot be
// made; otherwise the flo, possibly with an error recorded.
Photoflo *XieBuildFlo(ClientRecord *client, uint16_t count, uint8_t *list, uint32_t bytes);
// Replaces elements first .. last from the list; 1, or 0 with an error
// recorded.  The flo is marked changed as soon as an element is exchanged.
int XieModifyFloElements(Photoflo *flo, uint16_t first, uint16_t last, uint8_t *list, uint32_t bytes);

// Element records.  definitionSize and paramSize are byte counts (the
// parameter block's from sizeof of its record); null when memory runs out.
FloElement *XieAllocFloElement(uint16_t inputCount, uint32_t definitionSize, uint32_t paramSize);
std::nullptr_t XieFreeFloElement(FloElement *element);
void XieFreeFloElements(Photoflo *flo);
// The common first steps of a Define procedure: the length rule (FloLength),
// the required sources (FloSource), the element allocated with its inputs (FloAlloc), phototag, kind flags
// and check operations set, and the element copied into its definition with the fields after the header byte-swapped by
// `layout` ('l', 's', 'b', as SwapFieldsInPlace reads it) for a byte-swapped client.  Null with the error recorded on
// failure.
struct ElementShape {
  uint16_t words;  // the length rule's words
  bool exact;      // exactly, else at least
  uint16_t inputCount;
  uint32_t paramSize;  // 0: no parameter block
  uint8_t flags;       // kind flags (ElementIsImport ...)
  const char *layout;  // fields from byte 4
  const ElementCheckOps *checkOps;
  uint8_t required[3];  // byte offsets of source fields that must be non-zero (FloSource); 0 ends
  // Byte offsets of source fields whose input exists only when the field is
  // non-zero (an optional second source, alpha plane or domain): those
  // inputs follow the `inputCount` fixed ones, in this order.  0 ends.
  uint8_t optional[3] = {};
};
FloElement *XieDefineElement(Photoflo *flo, uint16_t phototag, const uint8_t *element, const ElementShape &shape);
// A 16-bit field of a protocol element in the requesting client's byte
// order, for a Define that sizes the element by its fields after checking
// that they lie inside it.
uint16_t XieClientField16(const Photoflo *flo, const uint8_t *element, uint32_t offset);
// The parameter block as its record type.
template <typename Params>
Params *XieParams(FloElement *element) {
  return static_cast<Params *>(element->params);
}

void XieLinkElementInputs(Photoflo *flo, FloElement *element);
bool XieSameElementInputs(const FloElement *a, const FloElement *b);
void XieValidateFloElements(Photoflo *flo);
// Formats of the output bands from their levels; 0 when a level count is
// out of range (callers record FloMatch), or with FloValue recorded when a
// line pitch cannot be represented.
int XieSetBandFormatsFromLevels(Photoflo *flo, FloElement *element);
// The bits needed for values of `levels` levels (0 gives 32).
uint8_t XieDepthOfLevels(uint32_t levels);
