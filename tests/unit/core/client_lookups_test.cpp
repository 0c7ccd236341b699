// Window and drawable lookups with the per-client drawable cache, resource
// owners, and save sets.
#include <gtest/gtest.h>

#include "allocator.h"
#include "client.h"
#include "core_utilities.h"
#include "resource.h"
#include "window.h"
#include "x_protocol.h"

namespace {

// Runs the lookup functions against two hand-made clients, index 0 as the server and index 1 as
// the owner of the resources under test. SetUp points the global client table at them and
// registers a drawable window, an input-only window and a pixmap under IDs 1 to 3 of client 1. The
// tests then look at both the results and the cache fields of the client record, because a lookup
// may change them. TearDown releases the resources before it restores the globals.
class ClientLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    ClientTable = table;
    for (int i = 0; i < 2; i++) {
      clients[i] = ClientRecord{};
      clients[i].index = i;
      // The client index sits above the low 22 bits, so client 1 starts at 0x400000 and Id(3) is
      // 0x400003.
      clients[i].idBase = uint32_t(i) << 22;
      table[i] = &clients[i];
      ASSERT_TRUE(InitClientResourceTable(&clients[i]));
    }
    ServerClient = &clients[0];
    ClientTableEnd = 2;
    // The delete procedure Keep does nothing, since the pixmap is a member of the fixture and must
    // not be freed.
    pixmapType = AllocResourceType(Keep) | ResourceClassDrawable;
    window.drawable.type = DrawableWindow;
    window.drawable.id = Id(1);
    inputOnly.drawable.type = DrawableInputOnlyWindow;
    inputOnly.drawable.id = Id(2);
    pixmap.type = DrawablePixmap;
    ASSERT_TRUE(AddResource(Id(1), ResourceTypeWindow, &window));
    ASSERT_TRUE(AddResource(Id(2), ResourceTypeWindow, &inputOnly));
    ASSERT_TRUE(AddResource(Id(3), pixmapType, &pixmap));
  }
  void TearDown() override {
    // The windows are bare records, not made by the window code: drop them
    // without the window type's delete procedure.
    ReleaseResource(Id(1), ResourceTypeWindow);
    ReleaseResource(Id(2), ResourceTypeWindow);
    for (int i = 1; i >= 0; i--) ReleaseClientResources(&clients[i]);
    ServerFree(clients[1].saveSet);
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
  }
  static int Keep(void *, ResourceId) { return 0; }
  static uint32_t Id(uint32_t n) { return (1u << 22) | n; }

  ClientRecord clients[2];
  ClientRecord *table[MaxClients] = {};
  WindowRecord window{}, inputOnly{};
  DrawableHeader pixmap{};
  ResourceType pixmapType;
  ClientRecord **savedTable;
  ClientRecord *savedServer;
  int32_t savedEnd;
};

TEST_F(ClientLookupsTest, FindWindowCachesDrawableWindowsOnly) {
  ClientRecord &c = clients[1];
  // A leftover GC ID shows that caching a new drawable also clears the cached GC.
  c.cachedGCId = 99;
  EXPECT_EQ(FindWindowForClient(Id(1), &c), &window);
  EXPECT_EQ(c.cachedDrawableId, Id(1));
  EXPECT_EQ(c.cachedGCId, 0u);
  EXPECT_EQ(FindWindowForClient(Id(2), &c), &inputOnly);  // found, not cached
  EXPECT_EQ(c.cachedDrawableId, Id(1));
  EXPECT_EQ(FindWindowForClient(0, &c), nullptr);
  EXPECT_EQ(FindWindowForClient(Id(3), &c), nullptr);  // a pixmap is no window
  // A cached pixmap under the ID is no window either.
  c.cachedDrawableId = Id(3);
  c.cachedDrawable = &pixmap;
  EXPECT_EQ(FindWindowForClient(Id(3), &c), nullptr);
}

TEST_F(ClientLookupsTest, FindDrawableRefusesInputOnlyWindows) {
  ClientRecord &c = clients[1];
  EXPECT_EQ(FindDrawableForClient(Id(3), &c), &pixmap);
  EXPECT_EQ(FindDrawableForClient(Id(1), &c), &window.drawable);
  EXPECT_EQ(FindDrawableForClient(Id(2), &c), nullptr);
  EXPECT_EQ(FindDrawableForClient(0, &c), nullptr);
  EXPECT_EQ(c.cachedDrawableId, 0u);  // untouched
}

TEST_F(ClientLookupsTest, ResourceOwnerIsNeverTheServerNorAnInternalId) {
  EXPECT_EQ(FindClientOfResource(Id(1)), &clients[1]);
  // An ID in client 1's range is not enough: a resource must exist under it.
  EXPECT_EQ(FindClientOfResource(Id(40)), nullptr);
  ASSERT_TRUE(AddResource(Id(5) | ServerInternalIdBit, pixmapType, &pixmap));
  EXPECT_EQ(FindClientOfResource(Id(5) | ServerInternalIdBit), nullptr);
  // 40 has client index 0 in its upper bits, which is the server.
  ASSERT_TRUE(AddResource(40, pixmapType, &pixmap));
  EXPECT_EQ(FindClientOfResource(40), nullptr);
}

TEST_F(ClientLookupsTest, SaveSetsInsertOnceAndDeleteInOrder) {
  ClientRecord &c = clients[1];
  WindowRecord a{}, b{}, d{};
  // The first window is given twice but stored once, so 4 calls leave 3 windows.
  for (WindowRecord *w : {&a, &b, &a, &d}) EXPECT_EQ(ChangeClientSaveSet(&c, w, SaveSetInsert), 0);
  ASSERT_EQ(c.saveSetCount, 3);
  EXPECT_EQ(ChangeClientSaveSet(&c, &b, SaveSetDelete), 0);
  ASSERT_EQ(c.saveSetCount, 2);
  // Deleting the middle entry closes the gap and keeps the order.
  EXPECT_EQ(c.saveSet[0], &a);
  EXPECT_EQ(c.saveSet[1], &d);
  EXPECT_EQ(ChangeClientSaveSet(&c, &b, 7), 0);  // other modes do nothing
  DropWindowFromSaveSets(&a);
  DropWindowFromSaveSets(&d);
  EXPECT_EQ(c.saveSetCount, 0);
  EXPECT_EQ(c.saveSet, nullptr);
}

TEST_F(ClientLookupsTest, SaveSetInsertFailureIsBadAlloc) {
  WindowRecord a{};
  RuntimeHeap saved = ServerRuntimeHeap;
  // Both functions are replaced, so the insertion fails whether it allocates or resizes.
  ServerRuntimeHeap.allocate = [](size_t) -> void * { return nullptr; };
  ServerRuntimeHeap.resize = [](void *, size_t) -> void * { return nullptr; };
  int result = ChangeClientSaveSet(&clients[1], &a, SaveSetInsert);
  // Restored right after the call, so that the failing functions reach no other code.
  ServerRuntimeHeap = saved;
  EXPECT_EQ(result, ErrorBadAlloc);
  EXPECT_EQ(clients[1].saveSetCount, 0);
}

}  // namespace
