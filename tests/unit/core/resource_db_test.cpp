// The resource database: adding and finding, growth, server-internal IDs, the
// ID ranges of XC-MISC, and that every delete procedure runs exactly once,
// also when one frees further resources of its client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "allocator.h"
#include "client.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

namespace {

// Counts by ID and type, because one ID can have entries of several types, each with its own
// delete call.
std::map<std::pair<ResourceId, ResourceType>, int> deleteCalls;
std::vector<ResourceId> deleteOrder;
ResourceType countingType;
ResourceType parentType;
std::vector<ResourceId> childrenOfParent;

// Always counts under countingType, even when registered for another type, so look its calls up
// with countingType. It leaves the object alone, which is why many resources can share the address
// of one int.
int CountingDelete(void *, ResourceId id) {
  deleteCalls[{id, countingType}] += 1;
  deleteOrder.push_back(id);
  return 0;
}

// An ID that was never deleted reads as 0, since the map creates the missing entry with that
// value.
int Calls(ResourceId id, ResourceType type) { return deleteCalls[{id, type}]; }

// Frees its children, as destroying a window frees its subwindows.
int ParentDelete(void *, ResourceId id) {
  deleteCalls[{id, parentType}] += 1;
  // The lookup is needed because a child may already be gone, for instance while its whole client
  // is being released, and ReleaseResource is fatal for an absent ID.
  for (ResourceId child : childrenOfParent)
    if (FindResourceByType(child, countingType)) ReleaseResource(child, ResourceTypeNone);
  return 0;
}

class ResourceDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    savedRoots = RootWindows;
    ClientTable = table;
    for (int i = 0; i < 3; i++) {
      clients[i] = ClientRecord{};
      clients[i].index = i;
      // The client's number sits above the low 22 bits of an ID, so client 1 owns IDs from
      // 0x400000 and client 2 from 0x800000.
      clients[i].idBase = uint32_t(i) << 22;
      table[i] = &clients[i];
    }
    ServerClient = &clients[0];
    ClientTableEnd = 3;
    root.drawable.id = 0x20;
    rootList[0] = &root;
    RootWindows = rootList;
    // Has to come before the types are allocated: setting up the server client's table starts the
    // type registry again and would discard them.
    for (auto &c : clients) ASSERT_TRUE(InitClientResourceTable(&c));
    countingType = AllocResourceType(CountingDelete);
    parentType = AllocResourceType(ParentDelete);
    deleteCalls.clear();
    deleteOrder.clear();
    childrenOfParent.clear();
  }
  void TearDown() override {
    // Runs the remaining delete procedures, so it must come before the globals go back to their
    // saved values.
    ReleaseAllResources();
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    RootWindows = savedRoots;
  }
  // Builds an ID in a client's range: Id(1, 5) is 0x400005. n has to fit in the low 22 bits or it
  // would change the client part.
  ResourceId Id(int client, uint32_t n) { return clients[client].idBase | n; }

  ClientRecord clients[3];
  // Only the first three slots are filled. The others stay null, which the test with client 5
  // relies on.
  ClientRecord *table[MaxClients] = {};
  WindowRecord root{};
  WindowRecord *rootList[MaxScreens] = {};
  int value = 0;
  ClientRecord **savedTable;
  ClientRecord *savedServer;
  int32_t savedEnd;
  WindowRecord **savedRoots;
};

TEST_F(ResourceDbTest, FindsByExactTypeAndBySharedClass) {
  ResourceType cls = AllocResourceClass();
  ASSERT_EQ(cls, 0x10000000u);
  // A type carries its class as an extra bit, so the combined value is what has to be used when
  // adding the resource.
  ResourceType classed = AllocResourceType(CountingDelete) | cls;
  int other = 0;
  ASSERT_TRUE(AddResource(Id(1, 5), countingType, &value));
  ASSERT_TRUE(AddResource(Id(1, 6), classed, &other));
  EXPECT_EQ(FindResourceByType(Id(1, 5), countingType), &value);
  EXPECT_EQ(FindResourceByType(Id(1, 5), parentType), nullptr);
  EXPECT_EQ(FindResourceByType(Id(2, 5), countingType), nullptr);
  EXPECT_EQ(FindResourceByClass(Id(1, 6), cls), &other);
  // The entry exists, but its type has no bit of this class. ResourceClassAny in the next check
  // finds it regardless.
  EXPECT_EQ(FindResourceByClass(Id(1, 5), cls), nullptr);
  EXPECT_EQ(FindResourceByClass(Id(1, 5), ResourceClassAny), &value);
}

TEST_F(ResourceDbTest, TableGrowsByDoublingUpToElevenHashBits) {
  for (uint32_t n = 1; n <= 257; n++) ASSERT_TRUE(AddResource(Id(1, n), countingType, &value));
  // 128 buckets are 2^7, matching the 7 hash bits. The two fields must change together, or lookups
  // would search the wrong buckets.
  EXPECT_EQ(ClientResourceTables[1].bucketCount, 128);
  EXPECT_EQ(ClientResourceTables[1].hashBits, 7);
  for (uint32_t n = 258; n <= 12000; n++) ASSERT_TRUE(AddResource(Id(1, n), countingType, &value));
  // Growth stops at 2^11 = 2048 buckets, so 12000 entries make nearly six per bucket on average.
  EXPECT_EQ(ClientResourceTables[1].bucketCount, 2048);
  EXPECT_EQ(ClientResourceTables[1].hashBits, 11);
  // Samples IDs across the whole range, 1, 998, 1995 and so on, to show that entries added before
  // a growth are still found after it.
  for (uint32_t n = 1; n <= 12000; n += 997) EXPECT_EQ(FindResourceByType(Id(1, n), countingType), &value) << n;
}

TEST_F(ResourceDbTest, InternalIdsStartAtThirtyTwoForTheServerAndAtBit29ForOthers) {
  EXPECT_EQ(FakeClientID(0), 32u);
  EXPECT_EQ(FakeClientID(0), 33u);
  // Bit 29 marks IDs the server makes in a client's range, so they can't collide with those the
  // client picks. The first one for client 1 is 0x20400000.
  EXPECT_EQ(FakeClientID(1), (1u << 22) | 0x20000000u);
  EXPECT_EQ(FakeClientID(1), ((1u << 22) | 0x20000000u) + 1);
}

TEST_F(ResourceDbTest, ExhaustedInternalRangeContinuesInAFreeRange) {
  ResourceId low = (1u << 22) | 0x20000000u;
  for (uint32_t n = 0; n < 4; n++) ASSERT_TRUE(AddResource(low + n, countingType, &value));
  // Moves the counter to the last ID of the range, which saves handing out millions of IDs to get
  // there.
  ClientResourceTables[1].nextInternalId = ClientResourceTables[1].endInternalId - 1;
  EXPECT_EQ(FakeClientID(1), low | ResourceIdMask);
  // The range is used up: the next ID comes from the free part of the range.
  EXPECT_EQ(FakeClientID(1), low + 4);
  // The search skipped the four IDs in use, and handing out simply goes on from there. Running out
  // once must not get the client closed.
  EXPECT_EQ(FakeClientID(1), low + 5);
  EXPECT_EQ(clients[1].closeRequested, 0);
}

TEST_F(ResourceDbTest, ReleaseRemovesEveryEntryOfTheIdOnceHonouringTheSkipType) {
  ASSERT_TRUE(AddResource(Id(1, 9), countingType, &value));
  ASSERT_TRUE(AddResource(Id(1, 9), parentType, &value));
  ASSERT_TRUE(AddResource(Id(1, 10), countingType, &value));
  int before = ClientResourceTables[1].count;
  // The skip type withholds only the delete call. Both entries of the ID leave the table, as the
  // count shows, but parentType's procedure does not run.
  ReleaseResource(Id(1, 9), parentType);
  EXPECT_EQ(Calls(Id(1, 9), countingType), 1);
  EXPECT_EQ(Calls(Id(1, 9), parentType), 0);
  EXPECT_EQ(FindResourceByClass(Id(1, 9), ResourceClassAny), nullptr);
  EXPECT_EQ(FindResourceByType(Id(1, 10), countingType), &value);
  EXPECT_EQ(ClientResourceTables[1].count, before - 2);
}

TEST_F(ResourceDbTest, DeleteProceduresThatFreeOtherResourcesRunEachExactlyOnce) {
  // Enough children that several share the parent's bucket and each other's.
  for (uint32_t n = 1; n <= 300; n++) {
    // Multiples of 64 have their low six bits all zero, which makes the IDs crowd together in the
    // table.
    ResourceId child = Id(1, n * 64);
    childrenOfParent.push_back(child);
    ASSERT_TRUE(AddResource(child, countingType, &value));
  }
  ResourceId parent = Id(1, 64 * 301);
  ASSERT_TRUE(AddResource(parent, countingType, &value));
  ASSERT_TRUE(AddResource(parent, parentType, &value));
  // Lists the parent as its own child, so its delete procedure may release the very ID being
  // released. This works only if an entry leaves the table before its procedure runs. Otherwise
  // the nested release would run it a second time.
  childrenOfParent.push_back(parent);
  ReleaseResource(parent, ResourceTypeNone);
  for (ResourceId child : childrenOfParent) {
    EXPECT_EQ(Calls(child, countingType), 1) << std::hex << child;
    EXPECT_EQ(FindResourceByClass(child, ResourceClassAny), nullptr);
  }
  EXPECT_EQ(Calls(parent, parentType), 1);
}

TEST_F(ResourceDbTest, ReleasingAClientRunsEachDeleteOnceEvenWhenDeletesFreeOthers) {
  for (uint32_t n = 1; n <= 100; n++) {
    childrenOfParent.push_back(Id(2, n));
    ASSERT_TRUE(AddResource(Id(2, n), countingType, &value));
  }
  // When this entry's turn comes, its procedure frees whatever children are still there, changing
  // the table in the middle of the walk. The walk must not hold on to an entry that such a call
  // has freed.
  ASSERT_TRUE(AddResource(Id(2, 500), parentType, &value));
  ReleaseClientResources(&clients[2]);
  for (ResourceId child : childrenOfParent) EXPECT_EQ(Calls(child, countingType), 1);
  EXPECT_EQ(Calls(Id(2, 500), parentType), 1);
  // A bucket count of 0 shows that the table itself was given up, not just emptied.
  EXPECT_EQ(ClientResourceTables[2].bucketCount, 0);
}

TEST_F(ResourceDbTest, ReleaseAllGoesFromTheLastClientToTheServer) {
  ASSERT_TRUE(AddResource(Id(0, 40), countingType, &value));
  ASSERT_TRUE(AddResource(Id(1, 1), countingType, &value));
  ASSERT_TRUE(AddResource(Id(2, 1), countingType, &value));
  ReleaseAllResources();
  // The server's resources go last, so those of the clients are deleted while they still exist.
  EXPECT_EQ(deleteOrder, (std::vector<ResourceId>{Id(2, 1), Id(1, 1), Id(0, 40)}));
  for (auto &c : clients) EXPECT_EQ(ClientResourceTables[c.index].bucketCount, 0);
  // Gives the clients tables again, because TearDown releases everything a second time.
  for (auto &c : clients) ASSERT_TRUE(InitClientResourceTable(&c));
}

TEST_F(ResourceDbTest, NonRetainedResourcesAloneGoWhenAClientIsRetained) {
  ResourceType kept = countingType;
  // The class bit alone decides. Both types use the same delete procedure, but only this one is
  // marked as never retained.
  ResourceType dropped = AllocResourceType(CountingDelete) | ResourceClassNeverRetained;
  ASSERT_TRUE(AddResource(Id(1, 1), kept, &value));
  ASSERT_TRUE(AddResource(Id(1, 2), dropped, &value));
  ReleaseNonRetainedResources(&clients[1]);
  EXPECT_EQ(FindResourceByType(Id(1, 1), kept), &value);
  EXPECT_EQ(FindResourceByType(Id(1, 2), dropped), nullptr);
  EXPECT_EQ(deleteOrder, std::vector<ResourceId>{Id(1, 2)});
}

TEST_F(ResourceDbTest, ReleaseOfTypeRemovesOnlyThatEntryAndCanSkipTheDelete) {
  ASSERT_TRUE(AddResource(Id(1, 3), countingType, &value));
  ASSERT_TRUE(AddResource(Id(1, 3), parentType, &value));
  // The last argument leaves out the delete call, for a caller that disposes of the object itself.
  // The parentType entry under the same ID stays.
  ReleaseResourceOfType(Id(1, 3), countingType, true);
  EXPECT_TRUE(deleteOrder.empty());
  EXPECT_EQ(FindResourceByType(Id(1, 3), countingType), nullptr);
  EXPECT_EQ(FindResourceByType(Id(1, 3), parentType), &value);
  ReleaseResourceOfType(Id(1, 77), countingType, false);  // absent: no error
}

TEST_F(ResourceDbTest, ReplaceValueNeedsTheExactType) {
  int other = 0;
  ASSERT_TRUE(AddResource(Id(1, 3), countingType, &value));
  EXPECT_TRUE(ReplaceResourceValue(Id(1, 3), countingType, &other));
  EXPECT_EQ(FindResourceByType(Id(1, 3), countingType), &other);
  // The ID exists, but under countingType. A wrong type changes nothing and returns false.
  EXPECT_FALSE(ReplaceResourceValue(Id(1, 3), parentType, &value));
}

TEST_F(ResourceDbTest, FreeingTheCachedDrawableFallsBackToTheRootOfScreenZero) {
  ResourceType window = AllocResourceType(CountingDelete) | ResourceClassCached | ResourceClassDrawable;
  ASSERT_TRUE(AddResource(Id(1, 8), window, &value));
  // Client 1 caches the drawable about to be freed, together with a GC of a different ID. Client 2
  // caches a GC under the freed ID itself. All of these must be dropped, or a later request could
  // use a stale pointer.
  clients[1].cachedDrawableId = Id(1, 8);
  clients[1].cachedDrawable = reinterpret_cast<DrawableHeader *>(&value);
  // A GC cached with the drawable was matched with it, not with the root.
  clients[1].cachedGCId = Id(1, 9);
  clients[1].cachedGC = reinterpret_cast<GCRecord *>(&value);
  clients[2].cachedGCId = Id(1, 8);
  clients[2].cachedGC = reinterpret_cast<GCRecord *>(&value);
  ReleaseResource(Id(1, 8), ResourceTypeNone);
  // The drawable cache is never left empty but falls back to the root, whereas a dropped GC
  // becomes ID 0 and null.
  EXPECT_EQ(clients[1].cachedDrawableId, root.drawable.id);
  EXPECT_EQ(clients[1].cachedDrawable, &root.drawable);
  EXPECT_EQ(clients[1].cachedGCId, 0u);
  EXPECT_EQ(clients[1].cachedGC, nullptr);
  EXPECT_EQ(clients[2].cachedGCId, 0u);
  EXPECT_EQ(clients[2].cachedGC, nullptr);
}

TEST_F(ResourceDbTest, NewIdAcceptability) {
  // The higher ID is added first, so adding 50 afterwards must not lower the highest ID seen. 101
  // is above it, and 60 has to be looked up to be found free.
  ASSERT_TRUE(AddResource(Id(1, 100), countingType, &value));
  ASSERT_TRUE(AddResource(Id(1, 50), countingType, &value));
  struct Case {
    ResourceId id;
    bool acceptable;
  } cases[] = {
      {Id(1, 101), true},                      // above every ID chosen so far
      {Id(1, 60), true},                       // below, but free
      {Id(1, 50), false},                      // below and in use
      {Id(1, 100), false},                     // in use
      {Id(1, 7) | ServerInternalIdBit, false},  // server-internal bit
      {Id(2, 200), false},                     // another client's range
  };
  for (const Case &c : cases) EXPECT_EQ(IsNewIdAcceptable(c.id, &clients[1]), c.acceptable) << std::hex << c.id;
}

TEST_F(ResourceDbTest, FreeIdServicesForXcMisc) {
  // With 0, 1 and 3 in use, the first free IDs are 2, 4 and 5.
  for (uint32_t n : {0u, 1u, 3u}) ASSERT_TRUE(AddResource(Id(1, n), countingType, &value));
  ResourceId ids[3];
  ASSERT_EQ(ListFreeIds(&clients[1], 3, ids), 3);
  EXPECT_EQ(ids[0], Id(1, 2));
  EXPECT_EQ(ids[1], Id(1, 4));
  EXPECT_EQ(ids[2], Id(1, 5));
  EXPECT_EQ(FirstUnusedId(1, Id(1, 0), Id(1, 3), 0), Id(1, 2));
  // Both IDs from 0 to 1 are taken, and 0 is the answer for none free.
  EXPECT_EQ(FirstUnusedId(1, Id(1, 0), Id(1, 1), 0), 0u);
  // A free hint is returned directly, although ID 2 is lower and also free.
  EXPECT_EQ(FirstUnusedId(1, Id(1, 0), Id(1, 9), Id(1, 7)), Id(1, 7));  // the hint
  ResourceId first, last;
  FindFreeIdRange(1, false, &first, &last);
  // The gap at 2 is passed over for the much longer run from 4 to the end of the range.
  EXPECT_EQ(first, Id(1, 4));
  EXPECT_EQ(last, Id(1, ResourceIdMask));
  // For the server client, internal IDs carry no extra bit and start at 32, as FakeClientID(0)
  // does.
  FindFreeIdRange(0, true, &first, &last);
  EXPECT_EQ(first, 32u);
  EXPECT_EQ(last, ResourceIdMask);
}

TEST_F(ResourceDbTest, TypeAndClassNumbersNeverShareBits) {
  // Classes come from the top down; each must lie above every type number.
  ResourceType cls = 0;
  // Takes every class bit from 2^28 down to 2^4, 25 in all, which leaves the four low bits for
  // type numbers.
  for (ResourceType expected = 0x10000000; expected >= 0x10; expected >>= 1) {
    cls = AllocResourceClass();
    ASSERT_EQ(cls, expected);
  }
  EXPECT_EQ(AllocResourceClass(), 0u);  // 8 would be a type number in use
  while (LastResourceType < 15) ASSERT_NE(AllocResourceType(CountingDelete), 0u);
  // Type numbers can go up to 15 now that 0x10 is a class. Both allocators report exhaustion with
  // 0.
  EXPECT_EQ(AllocResourceType(CountingDelete), 0u);  // 16 would be the class bit
  // A new generation starts the registry again.
  ReleaseClientResources(&clients[0]);
  ASSERT_TRUE(InitClientResourceTable(&clients[0]));
  // The test's own types are forgotten as well, so countingType and parentType must not be used
  // after this point.
  EXPECT_EQ(LastResourceType, 9u);
  // The mask covers 0x10000000 again, so the first class of the new registry gets the same bit as
  // before.
  EXPECT_EQ(ResourceTypeMask, 0x1FFFFFFFu);
}

// AddResource takes over the object even when it fails: it runs the delete procedure itself, so a
// caller must not free the object after a false return.
TEST_F(ResourceDbTest, FailedAddDestroysTheObjectAndReportsFalse) {
  RuntimeHeap saved = ServerRuntimeHeap;
  ServerRuntimeHeap.allocate = [](size_t) -> void * { return nullptr; };
  bool added = AddResource(Id(1, 4), countingType, &value);
  // Restored before the checks, since TearDown and later tests need a heap that works.
  ServerRuntimeHeap = saved;
  EXPECT_FALSE(added);
  EXPECT_EQ(Calls(Id(1, 4), countingType), 1);
  EXPECT_EQ(FindResourceByClass(Id(1, 4), ResourceClassAny), nullptr);
}

using ResourceDbDeathTest = ResourceDbTest;

TEST_F(ResourceDbDeathTest, FreeingAnAbsentIdIsFatal) {
  // The message prints the ID in hex: 12345 is 0x3039, and with client 1's base 0x400000 that
  // makes 403039. The call runs in a child process, so the fixture here is unchanged for TearDown.
  EXPECT_DEATH(ReleaseResource(Id(1, 12345), ResourceTypeNone), "Freeing resource id=403039 which isn't there");
}

TEST_F(ResourceDbDeathTest, AddingForAClientNotInUseIsFatal) {
  // The ID belongs to client 5, whose slot in the table is null.
  EXPECT_DEATH(AddResource((5u << 22) | 1, countingType, &value), "client not in use");
}

}  // namespace
