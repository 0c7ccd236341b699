// The search context: a spatial search through a structure network (a
// reference point and distance, a ceiling, the model-clip flag, the path to
// start after and, once found, the path to the primitive found) with its
// lists of name-set filter pairs.  The walk of the network reads and writes
// its status and paths.
#pragma once
#include <cstdint>

#include "ext/pex/dd/structure.h"

struct PEXTypedList;
struct ddNameSetHandle;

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
