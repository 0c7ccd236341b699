// A depth-8 screen for colormap tests: one visual of every class with the
// frame buffer's masks (red 0x07, green 0x38, blue 0xC0) and 16 bits per
// RGB value, so that rounding keeps PseudoColor and DirectColor colours
// as given; the frame buffer's colormap procedures, a StoreColors that
// records what reaches the screen, a root window whose owner keeps its
// ColormapNotify events, and two clients.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cfb.h"
#include "client.h"
#include "colormap.h"
#include "event_delivery.h"
#include "request_capture.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "window_events.h"
#include "x_protocol.h"

namespace colormap_test {

constexpr uint32_t DefaultColormapId = 0x10;
constexpr uint32_t EventMaskColormapChange = 0x800000;

inline std::vector<WireColorItem> stored;
inline void RecordStores(ColormapRecord *, int count, WireColorItem *items) {
  stored.insert(stored.end(), items, items + count);
}

class ColormapScreen : public ::testing::Test {
 protected:
  static constexpr uint16_t Classes[6] = {VisualPseudoColor, VisualDirectColor, VisualGrayScale,
                                          VisualStaticColor, VisualTrueColor,   VisualStaticGray};

  void SetUp() override {
    stored.clear();
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    savedRoots = RootWindows;
    std::memset(table, 0, sizeof table);
    server.index = 0;
    table[0] = &server;
    for (int i = 1; i <= 2; i++) {
      clients[i - 1].record.index = i;
      clients[i - 1].record.idBase = uint32_t(i) << ClientIdShift;
      table[i] = &clients[i - 1].record;
    }
    ClientTable = table;
    ServerClient = &server;
    ClientTableEnd = 3;
    for (ClientRecord *c : table) {
      if (!c) continue;
      ASSERT_TRUE(InitClientResourceTable(c));
    }
    for (int i = 0; i < 6; i++) FillVisual(visuals[i], Classes[i], 0x21 + uint32_t(i));
    screen.index = 0;
    screen.visuals = visuals;
    screen.visualCount = 6;
    screen.rootVisual = visuals[0].visualId;
    screen.defaultColormap = DefaultColormapId;
    screen.maxInstalledColormaps = 1;
    screen.CreateColormap = cfbFillStaticColormap;
    screen.FreeColormap = cfbFreeColormap;
    screen.InstallColormap = cfbInstallColormap;
    screen.UninstallColormap = cfbUninstallColormap;
    screen.ListInstalledColormaps = cfbListInstalledColormaps;
    screen.StoreColors = RecordStores;
    screen.RoundColour = cfbRoundColourToVisual;
    root.drawable.id = Client(1).idBase | 1;
    root.drawable.screen = &screen;
    root.drawable.windowClass = WindowClassInputOutput;
    root.optional = &rootOptional;
    rootOptional.visual = visuals[0].visualId;
    rootOptional.colormap = DefaultColormapId;
    rootOptional.backingPlanes = ~0u;
    root.eventMask = EventMaskColormapChange;
    roots[0] = &root;
    RootWindows = roots;
    InstalledColormaps[0] = nullptr;
  }

  void TearDown() override {
    for (int i = ClientTableEnd - 1; i >= 0; i--) ReleaseClientResources(table[i]);
    InstalledColormaps[0] = nullptr;
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    RootWindows = savedRoots;
  }

  static void FillVisual(VisualRecord &v, uint16_t visualClass, uint32_t id) {
    v = {};
    v.visualId = id;
    v.visualClass = visualClass;
    v.bitsPerRGBValue = 16;
    v.colormapEntries = 256;
    v.planeCount = 8;
    if (visualClass != VisualStaticColor && visualClass != VisualTrueColor && visualClass != VisualDirectColor)
      return;
    v.redMask = 0x07;
    v.greenMask = 0x38;
    v.blueMask = 0xC0;
    v.redOffset = 0;
    v.greenOffset = 3;
    v.blueOffset = 6;
    if (visualClass != VisualStaticColor) v.colormapEntries = 8;
  }

  VisualRecord *VisualOf(uint16_t visualClass) {
    for (VisualRecord &v : visuals)
      if (v.visualClass == visualClass) return &v;
    return nullptr;
  }
  ClientRecord &Client(int index) { return clients[index - 1].record; }

  // A colormap of the class made by a client (0: the server).
  ColormapRecord *Make(uint16_t visualClass, int clientIndex = 1, int mode = AllocNone, uint32_t low = 0x100) {
    uint32_t id = (uint32_t(clientIndex) << ClientIdShift) | low;
    ColormapRecord *cm = nullptr;
    EXPECT_EQ(MakeColormap(id, &screen, VisualOf(visualClass), &cm, mode, clientIndex), ErrorSuccess);
    return cm;
  }

  uint32_t Alloc(ColormapRecord *cm, uint16_t r, uint16_t g, uint16_t b, int clientIndex = 1, int *error = nullptr) {
    uint32_t pixel = 0;
    int e = ColormapAllocColor(cm, &r, &g, &b, &pixel, clientIndex);
    if (error) *error = e;
    else EXPECT_EQ(e, ErrorSuccess);
    return pixel;
  }

  std::vector<WireEvent> ColormapEvents(int clientIndex) {
    std::vector<WireEvent> events;
    const std::vector<uint8_t> &out = clients[clientIndex - 1].output;
    for (size_t at = 0; at + 32 <= out.size(); at += 32) {
      WireEvent e;
      std::memcpy(&e, out.data() + at, 32);
      if ((e.type & 0x7F) == EventColormapNotify) events.push_back(e);
    }
    return events;
  }

  ScreenRecord screen{};
  VisualRecord visuals[6]{};
  WindowRecord root{};
  WindowOptionalRecord rootOptional{};
  WindowRecord *roots[MaxScreens]{};
  ClientRecord server{};
  CapturingClient clients[2];
  ClientRecord *table[MaxClients]{};
  ClientRecord **savedTable = nullptr;
  ClientRecord *savedServer = nullptr;
  int32_t savedEnd = 0;
  WindowRecord **savedRoots = nullptr;
};

}  // namespace colormap_test
