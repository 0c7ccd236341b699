// The generation frame: the padding tables, NewScreen with test screen
// records, and whole generations run back to back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "client.h"
#include "device_info.h"
#include "generation.h"
#include "hw/svga/bringup_fixture.h"
#include "options.h"
#include "privates.h"
#include "saved_dispatch_vectors.h"
#include "screen.h"

namespace {

TEST(PadLog2TableTest, EntriesAreLog2OfPixelsPerPad) {
  struct Case {
    int bpp, pad, log2;
  } cases[] = {
      {1, 8, 3}, {1, 32, 5}, {1, 64, 6}, {4, 8, 1}, {8, 8, 0},   {8, 32, 2},  {16, 8, -1},
      {16, 32, 1}, {24, 16, -1}, {24, 32, 0}, {24, 64, 1}, {32, 32, 0}, {32, 64, 1}, {2, 32, -1},
      {8, 12, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(PadLog2(c.bpp, c.pad), c.log2) << c.bpp << "/" << c.pad;
}

bool SetUpResult;
int SetUpCalls;
int SetUpIndex;
bool TestSetUp(int index, ScreenRecord *screen, int, char **) {
  SetUpCalls++;
  SetUpIndex = index;
  EXPECT_EQ(screen->index, index);
  EXPECT_EQ(screen->freeScratchGCs, ~0u);
  EXPECT_EQ(ScreenTable.screens[index], screen);
  return SetUpResult;
}

class NewScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RootWindows = roots;
    saved = ScreenTable;
    ScreenTable = {};
    ScreenTable.arraySize = MaxScreens;
    ScreenTable.pixmapFormatCount = 3;
    ScreenTable.pixmapFormats[0] = {1, 1, 32};
    ScreenTable.pixmapFormats[1] = {8, 8, 32};
    ScreenTable.pixmapFormats[2] = {24, 32, 32};
    SetUpResult = true;
    SetUpCalls = 0;
  }
  void TearDown() override {
    for (int i = 0; i < ScreenTable.screenCount; i++) FreeScreenRecord(ScreenTable.screens[i]);
    ScreenTable = saved;
    RootWindows = nullptr;
  }
  WindowRecord *roots[MaxScreens] = {};
  ScreenTableRecord saved;
};

TEST_F(NewScreenTest, ScreensTakeIndicesInOrderAndAFourthIsRefused) {
  for (int i = 0; i < MaxScreens; i++) EXPECT_EQ(NewScreen(TestSetUp, 0, nullptr), i);
  EXPECT_EQ(NewScreen(TestSetUp, 0, nullptr), -1);
  EXPECT_EQ(SetUpCalls, MaxScreens);
  EXPECT_EQ(ScreenTable.screenCount, MaxScreens);
  EXPECT_EQ(ScreenTable.screens[2]->pixmapRecordSize, sizeof(PixmapRecord));
}

TEST_F(NewScreenTest, AFailedSetUpLeavesNoTrace) {
  ASSERT_EQ(NewScreen(TestSetUp, 0, nullptr), 0);
  SetUpResult = false;
  EXPECT_EQ(NewScreen(TestSetUp, 0, nullptr), -1);
  EXPECT_EQ(SetUpIndex, 1);
  EXPECT_EQ(ScreenTable.screenCount, 1);
  EXPECT_EQ(ScreenTable.screens[1], nullptr);
}

TEST_F(NewScreenTest, FormatsFillPadInfo) {
  ASSERT_EQ(NewScreen(TestSetUp, 0, nullptr), 0);
  EXPECT_EQ(PadInfo[8].roundUpMask, 3);
  EXPECT_EQ(PadInfo[8].pixelsLog2, 2);
  EXPECT_EQ(PadInfo[8].bytesLog2, 2);
  EXPECT_EQ(PadInfo[24].roundUpMask, 0);
  EXPECT_EQ(PadInfo[24].pixelsLog2, 0);
  EXPECT_EQ(PadInfo[1].roundUpMask, 31);
  EXPECT_EQ(PadInfo[1].pixelsLog2, 5);
}

TEST_F(NewScreenTest, ScreensGetOneWordPerScreenPrivateIndex) {
  ForgetScreenPrivates();
  NextScreenPrivateIndex();
  NextScreenPrivateIndex();
  ASSERT_EQ(NewScreen(TestSetUp, 0, nullptr), 0);
  ASSERT_NE(ScreenTable.screens[0]->privates, nullptr);
  EXPECT_EQ(ScreenTable.screens[0]->privates[1], nullptr);
  ForgetScreenPrivates();
}

// A display number whose port nothing on this machine listens on now, so
// that the generation's listener does not meet another server's (test runs
// go on side by side).
inline std::string FreeDisplayNumber() {
  for (int i = 0; i < 2000; i++) {
    int display = 3000 + (int(getpid()) + i) % 2000;
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(6000 + display));
    bool free = bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(probe);
    if (free) return std::to_string(display);
  }
  return "0";
}

// Whole generations bring up the SVGA screen on the emulated card.
struct GenerationTest : SvgaConfiguredFixture {
  GenerationTest() {
    Wanted("640x480");
    OptionSetAdd(SvgaScreenDriver.options, OptionLinear);
    savedDirectory = ConfigDirectory;
    ConfigDirectory = DriverDirectory();
    savedDevices = DeviceInfo;
    // What the Keyboard and Pointer sections install.
    DeviceInfo.keyboardProc = KeyboardDeviceProc;
    DeviceInfo.pointerProc = MouseDeviceProc;
    savedDisplay = DisplayName;
    DisplayName = display.c_str();
    // The run starts as a process's first generation does, whatever ran
    // before it in this process.
    savedGeneration = GenerationNumber;
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    GenerationNumber = 0;
    ClientTable = nullptr;
    ServerClient = nullptr;
  }
  ~GenerationTest() override {
    ServerFree(ServerClient);
    ServerFree(ClientTable);
    GenerationNumber = savedGeneration;
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    ConfigDirectory = savedDirectory;
    DeviceInfo = savedDevices;
    DisplayName = savedDisplay;
  }
  SavedDispatchVectors savedVectors;  // a first generation fills their empty slots
  const char *savedDirectory;
  DeviceInfoRecord savedDevices;
  const char *savedDisplay;
  uint32_t savedGeneration;
  ClientRecord **savedTable;
  ClientRecord *savedServer;
  int32_t savedEnd;
  std::string display = FreeDisplayNumber();
};

// Two generations in a row, each ended by a reset before any client came:
// the counters advance, the process-wide records stay, the per-generation
// ones are made anew and torn down.
TEST_F(GenerationTest, ResetStartsAFreshGenerationKeepingTheClientTable) {
  uint32_t before = GenerationNumber;
  GenerationStopBits = GenerationStopReset;
  ASSERT_TRUE(RunServerGeneration());
  EXPECT_EQ(GenerationNumber, before + 1);
  EXPECT_EQ(GenerationStopBits, 0u);
  ClientRecord **table = ClientTable;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(ClientTable[0], ServerClient);
  EXPECT_EQ(ServerClient->index, 0);
  EXPECT_EQ(ServerClient->closeDownMode, CloseDownRetainPermanent);
  EXPECT_EQ(ScreenTable.screenCount, 0);
  EXPECT_EQ(RootWindows, nullptr);

  GenerationStopBits = GenerationStopTerminate;
  EXPECT_FALSE(RunServerGeneration());
  EXPECT_EQ(GenerationNumber, before + 2);
  EXPECT_EQ(ClientTable, table);
  EXPECT_EQ(ClientTableEnd, 1);
  EXPECT_EQ(PadInfo[1].bytesLog2, 2);
  GenerationStopBits = 0;
}

}  // namespace
