// The search context: a spatial search through a structure network (a
// reference point and distance, a ceiling, the model-clip flag, the path to
// start after and, once found, the path to the primitive found) with its
// lists of name-set filter pairs.  The walk of the network reads and writes
// its status and paths.  The start path's structures and the filters' name
// sets are held by counted references, so a freed one stays readable until
// the context lets it go.
#pragma once
#include <cstdint>

#include "ext/pex/dd/structure.h"
#include "resource.h"

struct PEXTypedList;
struct ddNameSetHandle;
struct ddRenderer;
struct PEXReplyBuffer;
struct ClientRecord;

constexpr uint16_t PEXNotFound = uint16_t(ddSearchStatus::NotFound), PEXFound = uint16_t(ddSearchStatus::Found);

struct ddFilterPair {
  ddNameSetHandle *incl, *excl;
};
struct ddFilterPairList {
  uint32_t count, capacity;
  ddFilterPair *items;
};

struct ddSearchContext {
  uint32_t scId;
  uint16_t scStatus;  // PEXNotFound or PEXFound: the last search
  float position[3];
  float distance;
  uint16_t ceiling;
  uint8_t modelClipFlag;
  PEXTypedList *startPath;  // ddElementRef; the found path after a successful search
  ddFilterPairList normalList, invertedList;
};

// Attribute-list item bits, lowest first.
enum ddSearchItem : uint32_t {
  PEXSCPosition = 1u << 0,
  PEXSCDistance = 1u << 1,
  PEXSCCeiling = 1u << 2,
  PEXSCModelClipFlag = 1u << 3,
  PEXSCStartPath = 1u << 4,
  PEXSCNormalList = 1u << 5,
  PEXSCInvertedList = 1u << 6,
};
constexpr uint32_t PEXSCAllItems = 0x7f;

// A context with the defaults and an empty start path; null when memory
// runs out.
ddSearchContext *ddCreateSearchContext(uint32_t id);
void ddFreeSearchContext(ddSearchContext *context);
int PEXDeleteSearchContextResource(void *context, ResourceId id);

// The items of mask from values (server byte order, IEEE floats), in bit
// order; the items before a failing one stay applied.  0, or the error with
// its resource id in *badId: Structure, NameSet, Path, BadLength (the list
// ends early) or BadAlloc.
int PEXParseSearchContextAttributes(ddSearchContext *context, uint32_t mask, const uint8_t *values, uint64_t size,
                                    uint32_t *badId);
// The destination takes the source's items of mask; 0 or BadAlloc.
int ddCopySearchContext(const ddSearchContext *source, ddSearchContext *destination, uint32_t mask);
// Appends the items of mask in bit order; 0 or BadAlloc.
int ddWriteSearchContextItems(const ddSearchContext *context, uint32_t mask, PEXReplyBuffer *reply);

// Searches on from the start path; a found path replaces it and is
// appended as (structure id, offset) pairs, count of them.  0, Path error
// (an empty start path, an empty first structure) or BadAlloc.
int ddSearchNetwork(ddSearchContext *context, ClientRecord *client, uint32_t *count, PEXReplyBuffer *reply);
// The renderer set up for a search with the context, and back to rendering.
void ddBeginSearch(ddRenderer *renderer, const ddSearchContext *context);
void ddEndSearch(ddRenderer *renderer);
