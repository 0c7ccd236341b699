// PEXTypedList: the growable list of fixed-size elements that the device
// layer keeps its references, paths, clip volumes and hit lists in.  The
// list type fixes the element, its growth step and when two elements are
// equal.  Elements that refer to other records hold pointers, so their
// sizes are those of the records here, not of 32-bit words.
#pragma once
#include <cstdint>

#include "client_values.h"

struct ddStructureHandle;

enum PEXListType : uint32_t {
  PEXListElementRefs = 0,    // ddElementRef: search paths, ancestors, the current path
  PEXListHalfSpaces = 1,     // ddHalfSpace: model clip volumes
  PEXListPickPath = 2,       // ddPickPathEntry: pick paths and start paths
  PEXListReferrers = 3,      // renderers referring to a resource (pointers)
  PEXListWorkstations = 4,   // workstations (pointers)
  PEXListWords5 = 5,         // a pointer-sized word; no user yet
  PEXListStructures = 6,     // structures (pointers)
  PEXListDeviceRects = 7,    // ddDeviceRect: renderer clip lists
  PEXListWords8 = 8,         // a pointer-sized word; no user yet
  PEXListLightIndices = 9,   // 16-bit light indices
  PEXListPickHits = 10,      // PEXTypedList pointers, one pick path each
};
constexpr uint32_t PEXListTypeCount = 11;

struct ddElementRef {
  ddStructureHandle *structure;
  uint32_t offset;
};

struct ddPickPathEntry {
  ddStructureHandle *structure;
  uint32_t offset;
  uint32_t pickId;
};

struct ddHalfSpace {
  float origPoint[4];   // as given
  float point[4];       // transformed by the modelling transform
  float origVector[3];  // the normal as given
  float vector[3];      // transformed by the inverse transpose
  float d;              // the plane constant, normal . point
};
static_assert(sizeof(ddHalfSpace) == 60);

struct ddDeviceRect {
  int16_t xmin, ymin, xmax, ymax;
};

struct PEXTypedList {
  uint32_t type;
  uint32_t count;
  uint32_t capacity;
  uint8_t *data;  // null when capacity is 0; just behind the header for an in-place list
};

// Bytes of one element of the type; 0 for a type above 10.
uint32_t PEXTypedListElementSize(uint32_t type);
// Bytes of a header with n elements behind it (for in-place lists).
CheckedSize PEXTypedListSize(uint32_t type, uint64_t n);
void PEXTypedListInitInPlace(PEXTypedList *header, uint32_t type, uint32_t n);
// A new empty list of the type's initial capacity, or null.
PEXTypedList *PEXTypedListCreate(uint32_t type);
void PEXTypedListFree(PEXTypedList *list);
// 1 when an element equal to *element is in the list, else 0.
int PEXTypedListContains(const void *element, const PEXTypedList *list);
// 0, -1 for a null list or a type above 10, or BadAlloc (list unchanged).
int PEXTypedListAdd(const void *elements, uint32_t n, PEXTypedList *list);
int PEXTypedListRemove(const void *element, PEXTypedList *list);
int PEXTypedListCopy(const PEXTypedList *source, PEXTypedList *destination);
// result = the union of a and b in first-seen order, without duplicates.
int PEXTypedListMerge(const PEXTypedList *a, const PEXTypedList *b, PEXTypedList *result);

template <typename T>
T *PEXTypedListItems(const PEXTypedList *list) {
  return reinterpret_cast<T *>(list->data);
}
