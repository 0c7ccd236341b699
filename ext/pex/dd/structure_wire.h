// The wire records of the structure requests (their fixed parts, in the
// server's form) and the lookup every structure request begins with.
#pragma once
#include <cstdint>

#include "ext/pex/dd/structure.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"

// A position as it arrives from the client. Position() drops the unused halfword and passes whence
// on unchecked, so the code that resolves the position has to handle an unknown whence and a
// negative offset.
struct PEXWirePosition {
  uint16_t whence;
  uint16_t unused;
  int32_t offset;
  ddElementPosition Position() const { return {whence, offset}; }
};
// The records are filled straight from request bytes, so a size that differs from the wire would
// shift what follows. The unused halfwords keep the 32-bit fields on four-byte boundaries without
// hidden padding.
static_assert(sizeof(PEXWirePosition) == 8);

struct PEXWireRange {
  PEXWirePosition first, last;
};
static_assert(sizeof(PEXWireRange) == 16);

// The word after the four-byte header is an unresolved id; for a structure, PEXLookupStructure
// turns it into a handle or an error.
struct PEXIdRequest {  // CreateStructure, EndPickOne/All, FreePickMeasure
  PEXRequestHeader header;
  uint32_t id;
};
static_assert(sizeof(PEXIdRequest) == 8);

struct PEXTwoIdRequest {  // CopyStructure, ChangeStructureRefs
  PEXRequestHeader header;
  uint32_t first, second;
};
static_assert(sizeof(PEXTwoIdRequest) == 12);

// Laid out like PEXIdRequest, but the word is a count and must not be looked up as an id.
struct PEXCountRequest {  // DestroyStructures
  PEXRequestHeader header;
  uint32_t count;
};
static_assert(sizeof(PEXCountRequest) == 8);

struct PEXGetStructureInfoRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t sid;
  uint16_t itemMask, unused2;
};
static_assert(sizeof(PEXGetStructureInfoRequest) == 16);

// Header 4, format 4, id 4 and range 16 make 28 bytes. PEXDeleteElementsRequest has no format
// word, so its sid and range lie four bytes earlier.
struct PEXRangeRequest {  // GetElementInfo, FetchElements
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t sid;
  PEXWireRange range;
};
static_assert(sizeof(PEXRangeRequest) == 28);

struct PEXSetEditingModeRequest {
  PEXRequestHeader header;
  uint32_t sid;
  uint16_t mode, unused;
};
static_assert(sizeof(PEXSetEditingModeRequest) == 12);

struct PEXSetElementPointerRequest {
  PEXRequestHeader header;
  uint32_t sid;
  PEXWirePosition position;
};
static_assert(sizeof(PEXSetElementPointerRequest) == 16);

// As long as PEXSetElementPointerRequest, so the size check cannot tell the two apart: bytes 8 to
// 11 hold a label here, but whence and its unused half there.
struct PEXSetElementPointerAtLabelRequest {
  PEXRequestHeader header;
  uint32_t sid;
  uint32_t label;
  int32_t offset;
};
static_assert(sizeof(PEXSetElementPointerAtLabelRequest) == 16);

struct PEXElementSearchRequest {
  PEXRequestHeader header;
  uint32_t sid;
  PEXWirePosition position;
  uint16_t direction, unused;
  uint32_t numIncluded, numExcluded;
};
static_assert(sizeof(PEXElementSearchRequest) == 28);

// numCommands is a full 32-bit count from the client, so a byte size derived from it can need 64
// bits.
struct PEXStoreElementsRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t sid;
  uint32_t numCommands;
};
static_assert(sizeof(PEXStoreElementsRequest) == 16);

struct PEXDeleteElementsRequest {
  PEXRequestHeader header;
  uint32_t sid;
  PEXWireRange range;
};
static_assert(sizeof(PEXDeleteElementsRequest) == 24);

struct PEXDeleteElementsToLabelRequest {
  PEXRequestHeader header;
  uint32_t sid;
  PEXWirePosition position;
  uint32_t label;
};
static_assert(sizeof(PEXDeleteElementsToLabelRequest) == 20);

struct PEXDeleteBetweenLabelsRequest {
  PEXRequestHeader header;
  uint32_t sid;
  uint32_t label1, label2;
};
static_assert(sizeof(PEXDeleteBetweenLabelsRequest) == 16);

// The source id is at byte 4, its range at 8, the destination id at 24 and its position at 28, 36
// bytes in all.
struct PEXCopyElementsRequest {
  PEXRequestHeader header;
  uint32_t source;
  PEXWireRange range;
  uint32_t destination;
  PEXWirePosition position;
};
static_assert(sizeof(PEXCopyElementsRequest) == 36);

struct PEXGetStructuresInNetworkRequest {
  PEXRequestHeader header;
  uint32_t sid;
  uint16_t which, unused;
};
static_assert(sizeof(PEXGetStructuresInNetworkRequest) == 12);

struct PEXGetRelativesRequest {  // GetAncestors, GetDescendants
  PEXRequestHeader header;
  uint32_t sid;
  uint16_t pathOrder, unused;
  uint32_t pathDepth;
};
static_assert(sizeof(PEXGetRelativesRequest) == 16);

// The structure of the id: 0, or the Structure error (value: the id).
int PEXLookupStructure(PEXClientContext *context, uint32_t id, ddStructureHandle **handle);
// Every ExecuteStructure command of count framed commands names a
// structure: 0, or the Structure error (value: the first missing id).
int PEXCheckExecutedStructures(PEXClientContext *context, const uint8_t *commands, uint32_t count);
