// A client that closes while it holds grabs, closed the way the dispatcher
// closes it (ShutDownClient): every grab of every kind goes with it, the
// frozen devices thaw, and a client later given its slot owns nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "client_connections.h"
#include "connection_setup.h"
#include "dispatch.h"
#include "generation.h"
#include "grab.h"
#include "input_test_screen.h"
#include "os_connection.h"
#include "resource.h"
#include "server_grab.h"
#include "window_requests.h"

namespace {

using namespace input_test;

constexpr uint32_t ButtonEvents = EventMaskButtonPress | EventMaskButtonRelease;
constexpr uint8_t Sync = 0, Async = 1;
constexpr int Slot = 4;  // after the server and the three test clients

class GrabCloseTest : public InputTestScreen {
 protected:
  void SetUp() override {
    InputTestScreen::SetUp();
    savedEstablished = EstablishedClientCount;
    // The fixture's own clients stand for one established client: closing
    // the heap client is then not the last client's exit, which would start
    // a reset (or, with those clients never set up, leave the reset waiting
    // for them, and that wait would outlive the test).
    EstablishedClientCount = 1;
    a = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 4, 4, 30, 30);
    MoveTo(10, 10);
  }
  void TearDown() override {
    EstablishedClientCount = savedEstablished;
    GenerationStopBits = 0;
    InputTestScreen::TearDown();
  }

  // A client as a connection makes one: record and connection from the
  // server's allocator, so that closing it frees both.
  ClientRecord *Connect() {
    auto *c = static_cast<ClientRecord *>(ServerAllocZeroed(sizeof(ClientRecord)));
    auto *connection = static_cast<OsConnection *>(ServerAllocZeroed(sizeof(OsConnection)));
    connection->descriptor = 20;
    connection->closeHook = [](ClientRecord *) {};
    c->connection = connection;
    c->index = Slot;
    c->idBase = uint32_t(Slot) << ClientIdShift;
    c->WriteOutput = [](ClientRecord *, int, void *) {};
    c->state = ClientStateRunning;
    c->closeDownMode = CloseDownDestroyAll;
    table[Slot] = c;
    ClientTableEnd = Slot + 1;
    CountEstablishedClient();
    EXPECT_TRUE(InitClientResourceTable(c));
    return c;
  }
  int Run(ClientRecord *c, int (*handler)(ClientRecord *), uint8_t opcode, uint8_t data,
          const std::vector<uint32_t> &words) {
    request.assign(4 + words.size() * 4, 0);
    request[0] = opcode;
    request[1] = data;
    if (!words.empty()) std::memcpy(request.data() + 4, words.data(), words.size() * 4);
    c->requestBuffer = request.data();
    c->requestLength = uint32_t(request.size() / 4);
    c->sequence++;
    return handler(c);
  }
  int GrabPointer(ClientRecord *c, uint8_t pointerMode, uint8_t keyboardMode) {
    return Run(c, HandleGrabPointer, OpGrabPointer, 0,
               {a->drawable.id, ButtonEvents | uint32_t(pointerMode) << 16 | uint32_t(keyboardMode) << 24, 0, 0, 0});
  }
  int GrabKeyboard(ClientRecord *c) {
    return Run(c, HandleGrabKeyboard, OpGrabKeyboard, 0, {a->drawable.id, 0, Async | Async << 8});
  }
  int GrabButton(ClientRecord *c) {
    return Run(c, HandleGrabButton, OpGrabButton, 0,
               {a->drawable.id, ButtonEvents | uint32_t(Async) << 16 | uint32_t(Async) << 24, 0, 0,
                1u | uint32_t(AnyModifier) << 16});
  }
  int GrabKey(ClientRecord *c) {
    return Run(c, HandleGrabKey, OpGrabKey, 0, {a->drawable.id, AnyModifier | uint32_t(KeyA) << 16 | Async << 24, Async});
  }
  int SelectPresses(ClientRecord *c) {
    return Run(c, HandleChangeWindowAttributes, OpChangeWindowAttributes, 0,
               {a->drawable.id, CWEventMask, EventMaskButtonPress});
  }

  std::vector<uint8_t> request;
  WindowRecord *a = nullptr;
  int32_t savedEstablished = 0;
};

TEST_F(GrabCloseTest, ClosingAClientEndsEveryGrabItHolds) {
  struct Case {
    const char *what;
    std::function<void(ClientRecord *)> hold;
  } cases[] = {
      {"server, active pointer and keyboard, passive button and key",
       [this](ClientRecord *c) {
         ASSERT_EQ(Run(c, HandleGrabServer, OpGrabServer, 0, {}), 0);
         ASSERT_EQ(GrabPointer(c, Async, Async), 0);
         ASSERT_EQ(GrabKeyboard(c), 0);
         ASSERT_EQ(GrabButton(c), 0);
         ASSERT_EQ(GrabKey(c), 0);
       }},
      {"a pointer grab freezing both devices",
       [this](ClientRecord *c) { ASSERT_EQ(GrabPointer(c, Sync, Sync), 0); }},
      {"the implicit grab of a press",
       [this](ClientRecord *c) {
         ASSERT_EQ(SelectPresses(c), 0);
         Post(EventButtonPress, 1);
       }},
      {"passive grabs a press and a key activated",
       [this](ClientRecord *c) {
         ASSERT_EQ(GrabButton(c), 0);
         ASSERT_EQ(GrabKey(c), 0);
         Post(EventButtonPress, 1);
         Post(EventKeyPress, KeyA);
       }},
  };
  InputDevice *pointer = PointerDevice(), *keyboard = KeyboardDevice();
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    ClientRecord *doomed = Connect();
    k.hold(doomed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pointer->grab || keyboard->grab) << "the case holds a device grab";
    // Ownership goes by the record: another record in the same slot owns
    // none of the grabs.
    const PassiveGrab *held = pointer->grab ? pointer->grab : keyboard->grab;
    ClientRecord sameSlot{};
    sameSlot.index = Slot;
    sameSlot.idBase = doomed->idBase;
    EXPECT_TRUE(GrabBelongsTo(held, doomed));
    EXPECT_FALSE(GrabBelongsTo(held, &sameSlot));
    ShutDownClient(doomed);
    EXPECT_EQ(ServerGrabState, ServerGrab::None);
    EXPECT_EQ(GrabbingClient, nullptr);
    EXPECT_EQ(pointer->grab, nullptr);
    EXPECT_EQ(keyboard->grab, nullptr);
    EXPECT_FALSE(pointer->frozen);
    EXPECT_FALSE(keyboard->frozen);
    EXPECT_TRUE(!a->optional || !a->optional->passiveGrabs) << "its passive grabs went with it";
    EXPECT_EQ(table[Slot], nullptr) << "the record is gone";
    Post(EventButtonRelease, 1);
    Post(EventKeyRelease, KeyA);
  }
}

}  // namespace
