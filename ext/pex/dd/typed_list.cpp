// Typed lists: growth by the type's step with every size checked in 64
// bits, linear search by the type's equality, removal of one occurrence,
// copy and duplicate-free union.  An in-place list lives in a block sized
// when its owner was parsed; needing to grow one is a fault of the server.
#include "ext/pex/dd/typed_list.h"

#include <cstring>
#include <initializer_list>

#include "allocator.h"
#include "diagnostics.h"
#include "x_protocol.h"

namespace {

using Equality = bool (*)(const void *a, const void *b);

// Copying the bytes out asks nothing of the alignment of either pointer. For pointer lists this
// compares addresses, not what they point to.
template <typename T>
bool SameWord(const void *a, const void *b) {
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

// Compared field by field, as any padding bytes in the entry have no defined value.
bool SameElementRef(const void *a, const void *b) {
  auto *x = static_cast<const ddElementRef *>(a), *y = static_cast<const ddElementRef *>(b);
  return x->structure == y->structure && x->offset == y->offset;
}

bool SamePickPathEntry(const void *a, const void *b) {
  auto *x = static_cast<const ddPickPathEntry *>(a), *y = static_cast<const ddPickPathEntry *>(b);
  return x->structure == y->structure && x->offset == y->offset && x->pickId == y->pickId;
}

// Half-spaces are the same plane when their transformed point and normal
// are; what the producer gave may differ.
bool SameHalfSpace(const void *a, const void *b) {
  // The comparison is exact, with no tolerance for rounding.
  auto *x = static_cast<const ddHalfSpace *>(a), *y = static_cast<const ddHalfSpace *>(b);
  for (int i = 0; i < 3; i++)
    if (x->point[i] != y->point[i] || x->vector[i] != y->vector[i]) return false;
  return true;
}

bool SameDeviceRect(const void *a, const void *b) {
  auto *x = static_cast<const ddDeviceRect *>(a), *y = static_cast<const ddDeviceRect *>(b);
  return x->xmin == y->xmin && x->ymin == y->ymin && x->xmax == y->xmax && x->ymax == y->ymax;
}

struct ListTypeRow {
  uint32_t elementSize;
  uint32_t growthStep;
  Equality equal;
};

// Indexed by list type, so the rows must follow the order of the type numbers. A type added
// without a row would get size 0 and a null equality function.
constexpr ListTypeRow ListTypes[PEXListTypeCount] = {
    {sizeof(ddElementRef), 50, SameElementRef},
    {sizeof(ddHalfSpace), 10, SameHalfSpace},
    {sizeof(ddPickPathEntry), 50, SamePickPathEntry},
    {sizeof(void *), 5, SameWord<void *>},
    {sizeof(void *), 30, SameWord<void *>},
    {sizeof(void *), 10, SameWord<void *>},
    {sizeof(void *), 20, SameWord<void *>},
    {sizeof(ddDeviceRect), 30, SameDeviceRect},
    {sizeof(void *), 10, SameWord<void *>},
    {sizeof(uint16_t), 10, SameWord<uint16_t>},
    {sizeof(void *), 50, SameWord<void *>},
};

// Checked before ListTypes is indexed with a type that came from a caller or a list.
bool KnownType(uint32_t type) { return type < PEXListTypeCount; }

// An in-place list is known only by its data starting right behind the header; no flag records it.
bool InPlace(const PEXTypedList *list) {
  return list->data == reinterpret_cast<const uint8_t *>(list) + sizeof(PEXTypedList);
}

const uint8_t *ElementAt(const PEXTypedList *list, uint32_t i) {
  return list->data + uint64_t(i) * ListTypes[list->type].elementSize;
}

// Room for `needed` elements: 0 or BadAlloc, the list unchanged on failure.
int Reserve(PEXTypedList *list, uint64_t needed) {
  // Growth is one step, or straight to the need if that is more: from capacity 50 with step 50, a
  // need of 51 gives 100 and a need of 180 gives 180.
  if (needed <= list->capacity) return ErrorSuccess;
  // The elements are inside the owner's block, so their address cannot be given to ServerRealloc.
  if (InPlace(list)) FatalServerError("PEX typed list of type %u held in place must grow to %llu elements",
                                      list->type, static_cast<unsigned long long>(needed));
  const ListTypeRow &row = ListTypes[list->type];
  uint64_t capacity = uint64_t(list->capacity) + row.growthStep;
  if (capacity < needed) capacity = needed;
  CheckedSize bytes = CheckedSize(capacity) * row.elementSize;
  if (capacity > UINT32_MAX || !bytes.fits()) return ErrorBadAlloc;
  void *block = ServerRealloc(list->data, long(bytes.value()));
  if (!block) return ErrorBadAlloc;
  // The fields change only after the allocation succeeded, so a failed growth leaves the old block
  // and capacity in use.
  list->data = static_cast<uint8_t *>(block);
  list->capacity = uint32_t(capacity);
  return ErrorSuccess;
}

}  // namespace

uint32_t PEXTypedListElementSize(uint32_t type) { return KnownType(type) ? ListTypes[type].elementSize : 0; }

// Bytes for a header with n elements behind it, the layout PEXTypedListInitInPlace expects. An
// overflow stays in the CheckedSize for the caller to test with fits().
CheckedSize PEXTypedListSize(uint32_t type, uint64_t n) {
  return CheckedSize(n) * PEXTypedListElementSize(type) + sizeof(PEXTypedList);
}

// The caller must have room for n elements behind the header. With n of 0 data is null, and
// InPlace answers false.
void PEXTypedListInitInPlace(PEXTypedList *header, uint32_t type, uint32_t n) {
  header->type = type;
  header->count = 0;
  header->capacity = n;
  header->data = n > 0 ? reinterpret_cast<uint8_t *>(header) + sizeof(PEXTypedList) : nullptr;
}

PEXTypedList *PEXTypedListCreate(uint32_t type) {
  if (!KnownType(type)) return nullptr;
  auto *list = static_cast<PEXTypedList *>(ServerAlloc(sizeof(PEXTypedList)));
  if (!list) return nullptr;
  const ListTypeRow &row = ListTypes[type];
  // A full step is allocated at once, so the first additions need no growth.
  list->data = static_cast<uint8_t *>(ServerAlloc(long(row.growthStep * row.elementSize)));
  if (!list->data) {
    ServerFree(list);
    return nullptr;
  }
  list->type = type;
  list->count = 0;
  list->capacity = row.growthStep;
  return list;
}

// Frees the storage only: references held through the elements must be let go by the caller
// beforehand. In-place elements go with the header's block.
void PEXTypedListFree(PEXTypedList *list) {
  if (!list) return;
  if (!InPlace(list)) ServerFree(list->data);
  ServerFree(list);
}

int PEXTypedListContains(const void *element, const PEXTypedList *list) {
  if (!list || !KnownType(list->type)) return 0;
  for (uint32_t i = 0; i < list->count; i++)
    if (ListTypes[list->type].equal(ElementAt(list, i), element)) return 1;
  return 0;
}

// Appends without looking for duplicates. The elements must not lie in this list, since growing
// may move its block before they are copied. A null list or unknown type gives -1, not an X error
// code.
int PEXTypedListAdd(const void *elements, uint32_t n, PEXTypedList *list) {
  if (!list || !KnownType(list->type)) return -1;
  if (n == 0) return ErrorSuccess;
  if (int error = Reserve(list, uint64_t(list->count) + n)) return error;
  uint32_t size = ListTypes[list->type].elementSize;
  std::memcpy(list->data + uint64_t(list->count) * size, elements, uint64_t(n) * size);
  list->count += n;
  return ErrorSuccess;
}

int PEXTypedListRemove(const void *element, PEXTypedList *list) {
  if (!list || !KnownType(list->type)) return -1;
  uint32_t size = ListTypes[list->type].elementSize;
  // Only the first match goes, and later elements move down one place, keeping their order. The
  // ranges overlap, hence memmove. An element that is not found still gives ErrorSuccess, and the
  // capacity never shrinks.
  for (uint32_t i = 0; i < list->count; i++) {
    if (!ListTypes[list->type].equal(ElementAt(list, i), element)) continue;
    std::memmove(list->data + uint64_t(i) * size, list->data + uint64_t(i + 1) * size,
                 uint64_t(list->count - i - 1) * size);
    list->count--;
    break;
  }
  return ErrorSuccess;
}

int PEXTypedListCopy(const PEXTypedList *source, PEXTypedList *destination) {
  if (!source || !destination || source->type != destination->type || !KnownType(source->type)) return -1;
  // Returns before Reserve and memcpy, so an empty source needs no storage on either side.
  if (source->count == 0) {
    destination->count = 0;
    return ErrorSuccess;
  }
  if (int error = Reserve(destination, source->count)) return error;
  std::memcpy(destination->data, source->data, uint64_t(source->count) * ListTypes[source->type].elementSize);
  destination->count = source->count;
  return ErrorSuccess;
}

// Keeps the first occurrence in the order a, then b, and drops repeats within one source too: 1 2
// 2 and 2 3 give 1 2 3. Each element is searched for in the result, so the cost grows with the
// square of the length.
int PEXTypedListMerge(const PEXTypedList *a, const PEXTypedList *b, PEXTypedList *result) {
  if (!a || !b || !result || a->type != b->type || a->type != result->type || !KnownType(a->type)) return -1;
  // Clearing the result would also empty a source that is the same list, so the union is then
  // built aside. If that fails, the result keeps its old contents; a separate result may be left
  // with part of the union.
  bool temporary = (result == a || result == b) && result->count > 0;
  PEXTypedList *work = temporary ? PEXTypedListCreate(a->type) : result;
  if (!work) return ErrorBadAlloc;
  work->count = 0;
  int error = ErrorSuccess;
  for (const PEXTypedList *source : {a, b})
    for (uint32_t i = 0; i < source->count && !error; i++)
      if (!PEXTypedListContains(ElementAt(source, i), work)) error = PEXTypedListAdd(ElementAt(source, i), 1, work);
  if (temporary) {
    if (!error) error = PEXTypedListCopy(work, result);
    PEXTypedListFree(work);
  }
  return error;
}
