// The VGA state tests' fixture: the emulated card installed, the driver
// record and the chipset procedures restored after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "allocator.h"
#include "chipset_driver.h"
#include "config_records.h"
#include "platform/pc/emulated_svga_card.h"
#include "platform/pc/monitor.h"
#include "screen_driver.h"
#include "display_flags.h"
#include "vga_state.h"

// Gives the VGA tests timing records, a card to program and a one-word reading of what the monitor
// shows. The constructor saves the chipset procedures and the driver record and sets the globals
// to known values; the destructor puts both records back, so a test may change them freely.
inline ModeLine Mode(int hd, int hss, int hse, int ht, int vd, int vss, int vse, int vt, int flags = 0, int clock = 0) {
  ModeLine m = {};
  m.clock = clock;
  // The crtc fields start equal to the nominal ones; vgaInitRegisters may rewrite them later, as
  // it does when it halves interlaced timings.
  m.hDisplay = m.crtcHDisplay = hd;
  m.hSyncStart = m.crtcHSyncStart = hss;
  m.hSyncEnd = m.crtcHSyncEnd = hse;
  m.hTotal = m.crtcHTotal = ht;
  m.vDisplay = m.crtcVDisplay = vd;
  m.vSyncStart = m.crtcVSyncStart = vss;
  m.vSyncEnd = m.crtcVSyncEnd = vse;
  m.vTotal = m.crtcVTotal = vt;
  m.flags = flags;
  return m;
}

inline std::string Display(const EmulatedSvgaCard &card) { return RenderMonitorPicture(card.Scanout()).display; }

struct VgaStateTest : ::testing::Test {
  VgaStateTest() : card(EmulatedSvgaCard::Settings{}) {
    card.Install();
    saved = CurrentChipset;
    savedDriver = SvgaScreenDriver;
    SvgaScreenDriver.displayWidth = 640;
    ScreensActive = 1;
    PowerSaverEnabled = LcdDacWorkaround = 0;
    InterlaceKind = 0;
    VgaIOBase = 0x3D0;
  }
  ~VgaStateTest() override {
    CurrentChipset = saved;
    SvgaScreenDriver = savedDriver;
    PowerSaverEnabled = LcdDacWorkaround = 0;
  }
  EmulatedSvgaCard card;
  ChipsetProcs saved;
  ScreenDriver savedDriver;
};

