// The structure store's records: the structure resource with its chain of
// elements, the element header every stored output command begins with,
// element positions, the element procedure tables, and the store
// operations the structure requests run.
#pragma once
#include <cstdint>

struct PEXTypedList;
struct ddStructure;
struct ddPhigsWks;

// What PEX.structureType registers.  Elements, lists and paths hold the
// handle; the id becomes PEXAlreadyFreed when the structure is destroyed
// while something still counts a reference to it.
struct ddStructureHandle {
  uint32_t sid;
  ddStructure *pStruct;
};

// The header of every element; the element's form follows it in the same
// block (ddElementForm).  The sentinels are bare headers of type
// ddSentinelType and size 1.
struct ddElement {
  ddElement *prev;
  ddElement *next;
  ddStructureHandle *pStruct;
  uint16_t elementType;  // 1..104, or any type with bit 15 set
  uint16_t elementSize;  // the command's length in 4-byte units
  uint32_t blockBytes;   // bytes of the block: header, form and its lists
};
static_assert(sizeof(ddElement) % alignof(void *) == 0);

constexpr uint16_t ddSentinelType = 0xFFFF;

inline uint8_t *ddElementForm(ddElement *element) { return reinterpret_cast<uint8_t *>(element + 1); }
inline const uint8_t *ddElementForm(const ddElement *element) { return reinterpret_cast<const uint8_t *>(element + 1); }

// The workstations a structure appears on through its ancestors, each with
// the number of ways it is reached (postings times chains of
// ExecuteStructure elements).
struct ddWksPaths {
  ddPhigsWks *workstation;
  uint64_t paths;
};
struct ddWksAppearance {
  uint32_t count;
  uint32_t capacity;
  ddWksPaths *entries;
};

enum class ddEditMode : uint16_t { Insert = 0, Replace = 1 };

struct ddStructure {
  uint16_t editMode;  // ddEditMode
  uint32_t numElements;
  uint64_t totalSize;  // sum of the elements' sizes, in 4-byte units
  ddElement *zeroElement;
  ddElement *lastElement;
  ddElement *currElement;
  uint32_t currOffset;        // the element pointer: the position of currElement
  PEXTypedList *parents;      // one entry per ExecuteStructure element that executes this
  PEXTypedList *children;     // one entry per ExecuteStructure element of this
  PEXTypedList *wksPostedTo;  // one entry per posting
  ddWksAppearance wksAppearOn;
  uint32_t refCount;
  uint8_t freeFlag;
  // Scratch of the network walks, which take no memory of their own: the
  // walk that last marked this structure, a value it keeps here (a depth,
  // a count of paths), the next list entry to visit, the structure it was
  // reached from and the next structure of the walk's order.
  uint64_t walkMark;
  uint64_t walkValue;
  uint32_t walkIndex;
  ddStructureHandle *walkUp;
  ddStructureHandle *walkNext;
};

// An element position of a request: from the beginning, the element
// pointer or the end.
enum class ddWhence : uint16_t { Beginning = 0, Current = 1, End = 2 };
struct ddElementPosition {
  uint16_t whence;
  int32_t offset;
};

// The element procedures, by element type: the ExecuteStructure slot keeps
// the network's links, every other slot calls the output-command
// procedures of its type.  Results are 0 or an X error code.
struct ddElementProcs {
  int (*create)(ddStructureHandle *structure, const uint8_t *command, ddElement **element);
  void (*destroy)(ddStructureHandle *structure, ddElement *element);
  int (*copy)(ddElement *element, ddStructureHandle *destination, ddElement **copy);
  int (*replace)(ddStructureHandle *structure, ddElement *element, const uint8_t *command);
  // Writes the element's command, exactly elementSize x 4 bytes, at
  // `destination` (zeroed by the caller).
  void (*inquire)(const ddElement *element, uint8_t *destination);
};
// The procedures of an element type; null for 0 and types 105..0x7FFF.
const ddElementProcs *ddElementProcsFor(uint16_t elementType);

// Element procedures of the generic slots (the ExecuteStructure ones are
// the network's).
int ddCreateElement(ddStructureHandle *structure, const uint8_t *command, ddElement **element);
void ddDestroyElement(ddStructureHandle *structure, ddElement *element);
int ddCopyElement(ddElement *element, ddStructureHandle *destination, ddElement **copy);
int ddReplaceElement(ddStructureHandle *structure, ddElement *element, const uint8_t *command);
void ddInquireElement(const ddElement *element, uint8_t *destination);

// The store.  Each returns 0 or an X error code.
int ddCreateStructure(ddStructureHandle *handle);
// Frees what ddDeleteStructureResource left once nothing counts it.
void ddFreeStructure(ddStructureHandle *handle);
int ddResolveElementPosition(const ddStructure *structure, ddElementPosition position, uint32_t *result);
ddElement *ddElementAt(ddStructure *structure, uint32_t position);
void ddSetCurrentElement(ddStructure *structure, uint32_t position);
int ddResolveRange(const ddStructure *structure, ddElementPosition first, ddElementPosition last, uint32_t *from,
                   uint32_t *to);

// Commands walked by their lengths, already checked to lie in the request.
struct ddCommandList {
  const uint8_t *first;
  uint32_t count;
};
// The outcome of a store that stopped at a command: which one and how many
// elements it had made.
struct ddStoreFailure {
  int error;
  uint16_t commandType;
  uint16_t count;
};
ddStoreFailure ddStoreElements(ddStructureHandle *handle, ddCommandList commands);
void ddDeleteRange(ddStructureHandle *handle, uint32_t from, uint32_t to);
// Finds the Label element of the label at or after position `from`.
bool ddFindLabel(ddStructure *structure, uint32_t label, uint32_t from, uint32_t *found);
int ddDeleteElementsToLabel(ddStructureHandle *handle, uint32_t position, uint32_t label);
int ddCopyElements(ddStructureHandle *source, uint32_t from, uint32_t to, ddStructureHandle *destination,
                   uint32_t position);
int ddCopyStructure(ddStructureHandle *source, ddStructureHandle *destination);
// Status 2 with the position found, or 1.
enum class ddSearchStatus : uint16_t { NotFound = 1, Found = 2 };
struct ddTypeSet {
  const uint8_t *types;  // 16-bit element types in the server's byte order
  uint32_t count;
};
ddSearchStatus ddElementSearch(ddStructure *structure, uint32_t position, uint16_t direction, ddTypeSet include,
                               ddTypeSet exclude, uint32_t *found);

// Tells the workstations a structure is posted to or appears on that it
// changed (the reason of the workstation protocol: 12 edited, 16 its
// references moved).
void ddStructureChanged(int reason, ddStructureHandle *handle);
constexpr int ddStructureEdited = 12;
constexpr int ddStructureRefsChanged = 16;
