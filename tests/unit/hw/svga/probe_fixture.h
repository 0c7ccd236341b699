// Modes, monitors and a fresh SVGA record for the probe tests, with the
// emulated card installed.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "allocator.h"
#include "chipset_driver.h"
#include "config_records.h"
#include "device_options.h"
#include "options.h"
#include "platform/pc/emulated_svga_card.h"
#include "screen_driver.h"
#include "vbe.h"

// Builds server-allocated mode records and runs each probe test on copies of the driver's globals
// that are put back afterwards. Modes hang in two shapes: the monitor's list is a null-terminated
// chain with a tail pointer, while the screen's modes form a closed ring. The fixture's destructor
// releases both lists, names included, with ServerFree, so a mode handed to it has to come from
// the helpers here.
inline char *CopyName(const char *name) {
  char *p = static_cast<char *>(ServerAllocOrDie(static_cast<long>(std::strlen(name) + 1)));
  std::strcpy(p, name);
  return p;
}

// A monitor definition (clock in kHz; horizontal total 0 for a mode without timings).
inline ModeLine *MonitorMode(const char *name, int clock, int hd, int ht, int vd, int vt, int flags = 0) {
  auto *m = static_cast<ModeLine *>(ServerAllocZeroed(sizeof(ModeLine)));
  m->name = CopyName(name);
  m->clock = clock;
  m->hDisplay = m->crtcHDisplay = hd;
  m->hSyncStart = m->crtcHSyncStart = hd + 16;
  m->hSyncEnd = m->crtcHSyncEnd = hd + 112;
  m->hTotal = m->crtcHTotal = ht;
  m->vDisplay = m->crtcVDisplay = vd;
  m->vSyncStart = m->crtcVSyncStart = vd + 10;
  m->vSyncEnd = m->crtcVSyncEnd = vd + 12;
  m->vTotal = m->crtcVTotal = vt;
  m->flags = flags;
  return m;
}

struct ProbeFixture : ::testing::Test {
  ProbeFixture() : card(EmulatedSvgaCard::Settings{}) {
    card.Install();
    savedDriver = SvgaScreenDriver;
    savedChipset = CurrentChipset;
    savedVesa = VesaChipset;
    savedGeneric = GenericChipset;
    savedVerbosity = VerbosityLevel;
    // The destructor does not put these four requests back, so the reset here is what keeps one
    // test's choice from reaching the next.
    RequestedBitsPerPixel = -1;
    RequestedWeight[0] = RequestedWeight[1] = RequestedWeight[2] = 0;
    DefaultVisualClass = -1;
    vbeDriverLoadResult = 0;
    monitor = {};
    SvgaScreenDriver.monitor = &monitor;
    SvgaScreenDriver.defaultVisual = -1;  // as a Screen section without a visual leaves it
  }
  ~ProbeFixture() override {
    // This has to come before SvgaScreenDriver is restored, which would lose the ring. The generic
    // driver's builtin modes were not allocated here and are left alone.
    ModeLine *ring = SvgaScreenDriver.modes;
    if (ring && ring != savedGeneric.builtinModes) {
      // Cutting the link from tail to head turns the ring into a chain that the loop can end on.
      ring->previous->next = nullptr;
      for (ModeLine *m = ring; m;) {
        ModeLine *next = m->next;
        ServerFree(m->name);
        ServerFree(m);
        m = next;
      }
    }
    for (ModeLine *m = monitor.modes; m;) {
      ModeLine *next = m->next;
      ServerFree(m->name);
      ServerFree(m);
      m = next;
    }
    SvgaScreenDriver = savedDriver;
    CurrentChipset = savedChipset;
    VesaChipset = savedVesa;
    GenericChipset = savedGeneric;
    VerbosityLevel = savedVerbosity;
  }
  void AddMonitorMode(ModeLine *m) {
    if (!monitor.modes) monitor.modes = m;
    else monitor.lastMode->next = m;
    // The new tail's next is already null, because MonitorMode allocates zeroed memory.
    monitor.lastMode = m;
  }
  // Appends a named mode to the screen's ring.
  ModeLine *Wanted(const char *name) {
    auto *m = static_cast<ModeLine *>(ServerAllocZeroed(sizeof(ModeLine)));
    m->name = CopyName(name);
    ModeLine *&ring = SvgaScreenDriver.modes;
    if (!ring) {
      ring = m->next = m->previous = m;
    } else {
      m->previous = ring->previous;
      m->next = ring;
      // The old tail is reached through ring->previous, so it must be linked to the new mode
      // before the next line overwrites that pointer.
      ring->previous->next = m;
      ring->previous = m;
    }
    return m;
  }
  int RingLength() const {
    ModeLine *ring = SvgaScreenDriver.modes;
    if (!ring) return 0;
    int n = 0;
    ModeLine *m = ring;
    do {
      n++;
      m = m->next;
    } while (m != ring);
    return n;
  }
  EmulatedSvgaCard card;
  MonitorSection monitor;
  ScreenDriver savedDriver;
  ChipsetProcs savedChipset;
  ChipsetDriver savedVesa, savedGeneric;
  int savedVerbosity;
};
