// Typed lists: growth by the type's step, pointer-sized elements, one
// occurrence removed at a time, union in first-seen order, and the sizes
// that would overflow refused with BadAlloc and the list unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "allocator.h"
#include "ext/pex/dd/typed_list.h"
#include "x_protocol.h"

namespace {

// Copies out the count elements in use, not the whole capacity, so the result stays valid after
// the list grows or is freed. It fits types with pointer elements.
std::vector<void *> Words(const PEXTypedList *list) {
  void **items = PEXTypedListItems<void *>(list);
  return std::vector<void *>(items, items + list->count);
}
// W(1) is 0x1000000001, so an element cut to its low 32 bits would read 1 and compare unequal. The
// tests compare these pointers and do not dereference them.
void *W(uintptr_t n) { return reinterpret_cast<void *>(n << 36 | n); }  // differs beyond 32 bits

// Frees the list at the end of the scope, also when a failed ASSERT returns early. A copy would
// free the same list twice.
struct Owned {
  PEXTypedList *list;
  explicit Owned(uint32_t type) : list(PEXTypedListCreate(type)) {}
  ~Owned() { PEXTypedListFree(list); }
};

TEST(PexTypedList, ElementsHoldPointersAndGrowByTheirStep) {
  EXPECT_EQ(PEXTypedListElementSize(PEXListReferrers), sizeof(void *));
  EXPECT_EQ(PEXTypedListElementSize(PEXListPickHits), sizeof(void *));
  EXPECT_EQ(PEXTypedListElementSize(PEXListElementRefs), sizeof(ddElementRef));
  // Two points of 4 floats, two vectors of 3 and the single d: 15 x 4 = 60 bytes.
  EXPECT_EQ(PEXTypedListElementSize(PEXListHalfSpaces), 60u);
  EXPECT_EQ(PEXTypedListElementSize(PEXListLightIndices), 2u);
  EXPECT_EQ(PEXTypedListElementSize(11), 0u);
  EXPECT_EQ(PEXTypedListCreate(11), nullptr);

  Owned spaces(PEXListHalfSpaces);
  EXPECT_EQ(spaces.list->capacity, 10u);
  std::vector<ddHalfSpace> eleven(11);
  for (int i = 0; i < 11; i++) eleven[i].point[0] = float(i);
  // The eleventh element does not fit the initial 10, and one step of 10 makes room for it.
  ASSERT_EQ(PEXTypedListAdd(eleven.data(), 11, spaces.list), 0);
  EXPECT_EQ(spaces.list->capacity, 20u);
  EXPECT_EQ(spaces.list->count, 11u);

  Owned words(PEXListReferrers);
  std::vector<void *> hundred;
  for (uintptr_t i = 0; i < 100; i++) hundred.push_back(W(i + 1));
  ASSERT_EQ(PEXTypedListAdd(hundred.data(), 100, words.list), 0);
  EXPECT_EQ(words.list->capacity, 100u);  // straight to what is needed
  EXPECT_EQ(Words(words.list), hundred);
}

TEST(PexTypedList, RemoveTakesOneOccurrenceAndContainsUsesTheTypesEquality) {
  Owned list(PEXListStructures);
  void *items[] = {W(1), W(2), W(1), W(3)};
  ASSERT_EQ(PEXTypedListAdd(items, 4, list.list), 0);
  void *one = W(1), *absent = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(W(1)) & 0xFFFFFFFF);
  EXPECT_EQ(PEXTypedListContains(&absent, list.list), 0);  // the low 32 bits alone do not make it equal
  ASSERT_EQ(PEXTypedListRemove(&one, list.list), 0);
  // The first W(1) goes and the rest close up in order; the later W(1) stays.
  EXPECT_EQ(Words(list.list), (std::vector<void *>{W(2), W(1), W(3)}));
  // Removing what is not there succeeds and changes nothing; a null list is what gives -1.
  ASSERT_EQ(PEXTypedListRemove(&absent, list.list), 0);
  EXPECT_EQ(list.list->count, 3u);
  EXPECT_EQ(PEXTypedListRemove(&one, nullptr), -1);
  EXPECT_EQ(PEXTypedListContains(&one, nullptr), 0);

  Owned spaces(PEXListHalfSpaces);
  ddHalfSpace a = {{1, 2, 3, 1}, {4, 5, 6, 1}, {0, 0, 1}, {0, 1, 0}, 7};
  ddHalfSpace b = a;
  b.origPoint[0] = 99, b.origVector[2] = 42, b.d = -1;  // only what was given differs
  ASSERT_EQ(PEXTypedListAdd(&a, 1, spaces.list), 0);
  EXPECT_EQ(PEXTypedListContains(&b, spaces.list), 1);
  b.vector[2] = 0.5f;
  EXPECT_EQ(PEXTypedListContains(&b, spaces.list), 0);

  Owned refs(PEXListElementRefs);
  ddElementRef r1 = {reinterpret_cast<ddStructureHandle *>(W(5)), 3}, r2 = r1;
  r2.offset = 4;
  ASSERT_EQ(PEXTypedListAdd(&r1, 1, refs.list), 0);
  EXPECT_EQ(PEXTypedListContains(&r1, refs.list), 1);
  EXPECT_EQ(PEXTypedListContains(&r2, refs.list), 0);
}

TEST(PexTypedList, MergeAndCopy) {
  Owned a(PEXListWorkstations), b(PEXListWorkstations), other(PEXListReferrers);
  void *as[] = {W(1), W(2), W(1)}, *bs[] = {W(3), W(2), W(4)};
  ASSERT_EQ(PEXTypedListAdd(as, 3, a.list), 0);
  ASSERT_EQ(PEXTypedListAdd(bs, 3, b.list), 0);
  // One list is both sources and the destination, so the merge must not clear its output before it
  // has read its inputs. The second W(1) goes although it comes from the same list.
  ASSERT_EQ(PEXTypedListMerge(a.list, a.list, a.list), 0);
  EXPECT_EQ(Words(a.list), (std::vector<void *>{W(1), W(2)}));
  // W(1) and W(2) come from a, then W(3) and W(4) from b, whose own W(2) is already there.
  ASSERT_EQ(PEXTypedListMerge(a.list, b.list, b.list), 0);
  EXPECT_EQ(Words(b.list), (std::vector<void *>{W(1), W(2), W(3), W(4)}));
  EXPECT_EQ(PEXTypedListMerge(a.list, other.list, a.list), -1);
  EXPECT_EQ(Words(a.list), (std::vector<void *>{W(1), W(2)}));

  Owned empty(PEXListWorkstations);
  uint32_t capacity = b.list->capacity;
  // The source comes first. An empty one empties the destination but leaves it its storage.
  ASSERT_EQ(PEXTypedListCopy(empty.list, b.list), 0);
  EXPECT_EQ(b.list->count, 0u);
  EXPECT_EQ(b.list->capacity, capacity);
  ASSERT_EQ(PEXTypedListCopy(a.list, b.list), 0);
  EXPECT_EQ(Words(b.list), Words(a.list));
  EXPECT_EQ(PEXTypedListCopy(a.list, other.list), -1);
}

TEST(PexTypedList, SizesThatWouldOverflowAreRefusedAndChangeNothing) {
  Owned list(PEXListPickHits);
  void *item = W(1);
  ASSERT_EQ(PEXTypedListAdd(&item, 1, list.list), 0);
  // A single item stands behind the pointer, so both refusals have to come before the elements are
  // read.
  EXPECT_EQ(PEXTypedListAdd(&item, UINT32_MAX, list.list), ErrorBadAlloc);  // count + n past 32 bits
  EXPECT_EQ(PEXTypedListAdd(&item, 0x40000000, list.list), ErrorBadAlloc);  // n x size past the bound
  EXPECT_EQ(list.list->count, 1u);
  EXPECT_EQ(list.list->capacity, 50u);
  EXPECT_FALSE(PEXTypedListSize(PEXListHalfSpaces, UINT64_MAX / 8).fits());
  // Memory running out leaves the list as it was.
  RuntimeHeap saved = ServerRuntimeHeap;
  // 1 + 60 elements exceed the capacity of 50, so the add has to grow and meets this failing
  // resize. The heap is global: the check below is an EXPECT, so a failure still reaches the line
  // that restores it.
  ServerRuntimeHeap.resize = [](void *, size_t) -> void * { return nullptr; };
  std::vector<void *> many(60, W(2));
  EXPECT_EQ(PEXTypedListAdd(many.data(), 60, list.list), ErrorBadAlloc);
  ServerRuntimeHeap = saved;
  EXPECT_EQ(Words(list.list), std::vector<void *>{W(1)});
}

TEST(PexTypedList, InPlaceListsLiveBehindTheirHeader) {
  CheckedSize size = PEXTypedListSize(PEXListLightIndices, 3);
  ASSERT_TRUE(size.fits());
  // Rounded up to whole 8-byte words, which also align the header. The vector owns the block, so
  // this list does not go to PEXTypedListFree.
  std::vector<uint64_t> block((size.value() + 7) / 8);
  auto *list = reinterpret_cast<PEXTypedList *>(block.data());
  PEXTypedListInitInPlace(list, PEXListLightIndices, 3);
  EXPECT_EQ(list->data, reinterpret_cast<uint8_t *>(list + 1));
  uint16_t lights[] = {4, 5, 6};
  ASSERT_EQ(PEXTypedListAdd(lights, 3, list), 0);
  EXPECT_EQ(PEXTypedListItems<uint16_t>(list)[2], 6);
  PEXTypedListInitInPlace(list, PEXListLightIndices, 0);
  EXPECT_EQ(list->data, nullptr);
}

}  // namespace
