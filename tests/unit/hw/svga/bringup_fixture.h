// A probed SVGA driver on the emulated card with the core records a screen
// bring-up needs (the server client's resources, the screen table, fresh
// private indices), for the bring-up, colormap and device start-up tests.
// Every global the bring-up changes is put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bank.h"
#include "cfb.h"
#include "client.h"
#include "display_flags.h"
#include "generation.h"
#include "monofb.h"
#include "platform/pc/monitor.h"
#include "privates.h"
#include "probe_fixture.h"
#include "resource.h"
#include "screen.h"
#include "screen_bringup.h"
#include "svga_probe.h"
#include "vga_state.h"
#include "viewport.h"

// The SVGA driver configured as a Screen section would leave it: the
// monitor's modes, a programmable clock, the driver marked configured.
struct SvgaConfiguredFixture : ProbeFixture {
  static constexpr int OptionLinear = 30;

  SvgaConfiguredFixture() {
    AddMonitorMode(MonitorMode("640x480", 25175, 640, 800, 480, 525));
    AddMonitorMode(MonitorMode("800x600", 40000, 800, 1056, 600, 628));
    AddMonitorMode(MonitorMode("1024x768", 65000, 1024, 1344, 768, 806));
    OptionSetAdd(SvgaScreenDriver.clockOptions, ClockOptionProgrammable);
    SvgaScreenDriver.maxClock = 90000;
    SvgaScreenDriver.configured = 1;
  }
  // The library directory holding the UniVBE driver file the first
  // generation loads.
  static const char *DriverDirectory() {
    static const std::string directory =
        (std::filesystem::path(CORVANE_SOURCE_DIR) / "platform/pc").lexically_normal().string();
    return directory.c_str();
  }
};

struct BringupFixture : SvgaConfiguredFixture {
  BringupFixture() {
    savedBanks = {BankShift, BankMask, SegmentSize, MapSize, ReadWindowBottom, ReadWindowTop,
                  WriteWindowBottom, WriteWindowTop};
    savedGeneration = GenerationNumber;
    savedNewState = NewVideoState;
    savedFirstState = SavedVideoState;
    if (savedNewState) savedNewContents = *savedNewState;
    savedClients = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    savedRoots = RootWindows;
    savedScreens = ScreenTable;
    ScreensActive = 1;
    server.index = 0;
    server.idBase = 0;
    ServerClient = &server;
    clients[0] = &server;
    ClientTable = clients;
    ClientTableEnd = 1;
    RootWindows = roots;
    ScreenTable = {};
    ScreenTable.arraySize = MaxScreens;
    ScreenTable.pixmapFormatCount = 2;
    ScreenTable.pixmapFormats[0] = {1, 1, 32};
    ScreenTable.pixmapFormats[1] = {8, 8, 32};
    StartGenerationRecords();
  }
  // What each generation starts afresh: the server client's resources and
  // the private indices.
  void StartGenerationRecords() {
    ForgetCopyPlaneRegistration();
    InitClientResourceTable(&server);
    ForgetScreenPrivates();
    ForgetWindowPrivates();
    ForgetGCPrivates();
    ForgetPixmapPrivates();
  }
  ~BringupFixture() override {
    TearDownScreens();
    ReleaseAllResources();
    ClientTable = savedClients;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    RootWindows = savedRoots;
    ScreenTable = savedScreens;
    GenerationNumber = savedGeneration;
    BankShift = savedBanks.shift;
    BankMask = savedBanks.mask;
    SegmentSize = savedBanks.segment;
    MapSize = savedBanks.map;
    ReadWindowBottom = savedBanks.readBottom;
    ReadWindowTop = savedBanks.readTop;
    WriteWindowBottom = savedBanks.writeBottom;
    WriteWindowTop = savedBanks.writeTop;
    ScreensActive = 1;
    // Register images made or changed here do not reach the tests that
    // follow.
    if (NewVideoState != savedNewState) ServerFree(NewVideoState);
    if (SavedVideoState != savedFirstState) ServerFree(SavedVideoState);
    NewVideoState = savedNewState;
    SavedVideoState = savedFirstState;
    if (savedNewState) *savedNewState = savedNewContents;
  }

  // Probes for the wanted modes (the first is the start mode) and places
  // the viewport, as the probe pass does.
  void ProbeFor(std::initializer_list<const char *> modes, bool linear) {
    for (const char *m : modes) Wanted(m);
    if (linear) OptionSetAdd(SvgaScreenDriver.options, OptionLinear);
    testing::internal::CaptureStderr();
    int probed = svgaProbeHardware();
    probeLog = testing::internal::GetCapturedStderr();
    ASSERT_EQ(probed, 1) << probeLog;
    InitViewport(&SvgaScreenDriver);
  }

  // The 1-bit frame buffer keeps a screen's copy-plane procedure and its
  // window and GC private indices under indices it takes once per
  // generation number, and these tests repeat generation numbers: taking
  // them under a number of its own makes the next bring-up take fresh ones,
  // so that they never meet the indices later layers take.
  static void ForgetCopyPlaneRegistration() {
    static uint32_t ownGeneration = 0x40000000;
    ScreenRecord scratch{};
    void *slots[256] = {};
    scratch.privates = slots;
    GenerationNumber = ++ownGeneration;
    monofbRegisterCopyPlane(&scratch, nullptr);
    int windowIndex = -1, gcIndex = -1;
    monofbReservePrivates(&scratch, &windowIndex, &gcIndex);
    ServerFree(scratch.windowPrivateSizes);
    ServerFree(scratch.gcPrivateSizes);
  }

  // A screen through NewScreen with the driver's Init slot, in the given
  // generation; its index or -1.
  int BringUp(uint32_t generation = 1) {
    if (generation > 1) StartGenerationRecords();
    GenerationNumber = generation;
    return NewScreen(
        [](int index, ScreenRecord *s, int argc, char **argv) {
          return SvgaScreenDriver.Init(index, s, argc, argv) != 0;
        },
        0, nullptr);
  }

  void TearDownScreens() {
    ReleaseAllResources();
    for (int i = ScreenTable.screenCount - 1; i >= 0; i--) {
      ScreenRecord *s = ScreenTable.screens[i];
      s->ScreenTeardown(i, s);
      FreeScreenRecord(s);
      ScreenTable.screens[i] = nullptr;
      ScreenTable.screenCount = i;
    }
  }

  ScanoutState Shown() const { return card.Scanout(); }
  std::string Display() const { return RenderMonitorPicture(card.Scanout()).display; }
  // The 6-bit DAC components of a pixel as the monitor shows them.
  std::array<uint8_t, 3> Dac(int pixel) const {
    ScanoutState s = card.Scanout();
    return {s.dac[3 * pixel], s.dac[3 * pixel + 1], s.dac[3 * pixel + 2]};
  }
  uint8_t VideoByte(size_t offset) const { return Shown().memory[offset]; }

  struct Banks {
    int shift;
    size_t mask, segment, map;
    uint8_t *readBottom, *readTop, *writeBottom, *writeTop;
  } savedBanks;
  uint32_t savedGeneration;
  VgaRegisterState *savedNewState, *savedFirstState;
  VgaRegisterState savedNewContents{};
  ClientRecord **savedClients;
  ClientRecord *savedServer;
  int savedEnd;
  WindowRecord **savedRoots;
  ScreenTableRecord savedScreens;
  ClientRecord server{};
  ClientRecord *clients[MaxClients] = {};
  WindowRecord *roots[MaxScreens] = {};
  std::string probeLog;
};
