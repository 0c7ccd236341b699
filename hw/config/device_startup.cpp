// Device-dependent start-up and shut-down: the seam between the generation
// sequence and the PC's display.  Each generation it brings up the
// configured screens (the probe, the gamma tables and the pixmap formats on
// the first one only) and creates the keyboard and pointer devices; at the
// end it gives the display back in text mode.
#include "device_startup.h"

#include <cmath>
#include <initializer_list>
#include <cstdio>

#include "block_wakeup.h"
#include "colour_database.h"
#include "device_info.h"
#include "device_options.h"
#include "diagnostics.h"
#include "display_flags.h"
#include "dos_glue.h"
#include "generation.h"
#include "input_device.h"
#include "input_queue.h"
#include "mi_pointer.h"
#include "os_layer.h"
#include "platform/dos/runtime.h"
#include "privates.h"
#include "screen_saver_settings.h"
#include "screen_driver.h"
#include "vbe.h"
#include "version_banner.h"

PixmapFormat PixmapFormatTable[MaxPixmapFormats];
int PixmapFormatCount = 0;
uint8_t RedGammaTable[256], GreenGammaTable[256], BlueGammaTable[256];
int ScreenInfoPrivateIndex = -1;

ScreenDriver *DriverOfScreen(int index) {
  return static_cast<ScreenDriver *>(ScreenTable.screens[index]->privates[ScreenInfoPrivateIndex]);
}

namespace {

constexpr int FormatPad = 32;

// The private indices' generation ScreenInfoPrivateIndex was last handed out in.
uint32_t ScreenIndexGeneration = 0;

uint8_t GammaEntry(double x, double exponent) { return static_cast<uint8_t>(int(std::pow(x, exponent) * 255.0 + 0.5)); }

void BuildGammaTables() {
  for (int i = 0; i < 256; i++) {
    double x = i / 255.0;
    RedGammaTable[i] = GammaEntry(x, RedGammaExponent);
    GreenGammaTable[i] = GammaEntry(x, GreenGammaExponent);
    BlueGammaTable[i] = GammaEntry(x, BlueGammaExponent);
  }
}

bool Configured(const ScreenDriver *d) { return d && d->configured; }

void AddPixmapFormat(int depth, int bitsPerPixel) {
  for (int i = 0; i < PixmapFormatCount; i++)
    if (PixmapFormatTable[i].depth == depth && PixmapFormatTable[i].bitsPerPixel == bitsPerPixel) return;
  if (PixmapFormatCount == MaxPixmapFormats) FatalServerError("Too many pixmap formats! Exiting\n");
  PixmapFormatTable[PixmapFormatCount++] = {uint8_t(depth), uint8_t(bitsPerPixel), uint8_t(FormatPad)};
}

void BuildPixmapFormats() {
  AddPixmapFormat(1, 1);
  for (int i = 0; i < ScreenDriverCount && Configured(ScreenDriverList[i]); i++)
    AddPixmapFormat(ScreenDriverList[i]->depth, ScreenDriverList[i]->bitsPerPixel);
}

// The banner, the driver and colour database loads, the probe and the
// pixmap formats: the first generation only.
void FirstGenerationStartUp() {
  PrintVersionBanner();
  vbeStart();
  LoadColorDatabase();
  BuildGammaTables();
  ReadConfiguration(1);
  BuildPixmapFormats();
  if (!Configured(ScreenDriverList[0])) {
    if (NoChipsetDetected)
      PrintError("\n *** None of the configured devices were detected.***\n\n");
    else
      PrintError("\n *** A configured device found, but display modes could not be resolved.***\n\n");
  }
  if (ProbeOnly) {
    ScreensActive = 0;
    CleanUpOsLayer();
    AbortDisplayAndInput();
    std::fflush(stderr);
    DosExit(0);
  }
}

// The bus error, segment violation, bad system call, illegal instruction
// and alarm signals (the last one twice, as the start-up always has).
// The DOS runtime registers none of them, so there the handler never runs.
void TrapFatalSignals() {
  FatalSignalCaught = 0;
  for (int number : {7, 11, 12, 4, 14, 14}) DosSignal(number, HandleFatalSignal);
}

void FillScreenTable(ScreenTableRecord &table) {
  table.imageByteOrder = 0;
  table.bitmapScanlineUnit = 32;
  table.bitmapScanlinePad = 32;
  table.bitmapBitOrder = 0;
  table.pixmapFormatCount = PixmapFormatCount;
  for (int i = 0; i < PixmapFormatCount; i++) table.pixmapFormats[i] = PixmapFormatTable[i];
}

void AllocateScreenInfoIndex() {
  if (ScreenIndexGeneration == PrivateIndices.generation) return;
  ScreenInfoPrivateIndex = NextScreenPrivateIndex();
  // Without the index no screen could find its driver record.
  if (ScreenInfoPrivateIndex < 0) FatalServerError("Out of memory");
  ScreenIndexGeneration = PrivateIndices.generation;
}

// NewScreen's set-up procedure for the driver being added: its Init slot.
ScreenDriver *DriverBeingAdded = nullptr;
bool InitDriverScreen(int index, ScreenRecord *screen, int argc, char **argv) {
  return DriverBeingAdded->Init(index, screen, argc, argv) != 0;
}

void AddConfiguredScreens(ScreenTableRecord &table, int argc, char **argv) {
  for (int i = 0; i < ScreenDriverCount && Configured(ScreenDriverList[i]); i++) {
    ScreenDriver *d = ScreenDriverList[i];
    if (GenerationNumber > 1) {
      ScreensActive = 1;
      d->EnterLeaveVT(1, i);
    }
    DriverBeingAdded = d;
    int index = NewScreen(InitDriverScreen, argc, argv);
    if (index >= 0) table.screens[index]->privates[ScreenInfoPrivateIndex] = d;
    d->EnterLeaveMonitor(1);
  }
}

void EnterLeaveAllScreens(int enter) {
  for (int i = 0; i < ScreenTable.screenCount; i++) DriverOfScreen(i)->EnterLeaveVT(enter, i);
}

}  // namespace

void SetUpScreens(ScreenTableRecord &table, int argc, char **argv) {
  if (GenerationNumber == 1)
    FirstGenerationStartUp();
  else
    vbeStart();
  if (!DeviceInfo.noTrapSignals) TrapFatalSignals();
  FillScreenTable(table);
  AllocateScreenInfoIndex();
  AddConfiguredScreens(table, argc, argv);
  AddBlockWakeupHandlers(ScreenBlockHook, ScreenWakeupHook, nullptr);
}

void SetUpInputDevices(int, char **) {
  DeviceInfo.keyboard = NewInputDevice(DeviceInfo.keyboardProc, true);
  DeviceInfo.pointer = NewInputDevice(DeviceInfo.pointerProc, true);
  if (!DeviceInfo.keyboard || !DeviceInfo.pointer) FatalServerError("failed to create the input devices");
  AdoptAsCoreKeyboard(DeviceInfo.keyboard);
  AdoptAsCorePointer(DeviceInfo.pointer);
  miPointerSetDevice(ScreenTable.screens[0], DeviceInfo.pointer);
  miEventQueueInit(DeviceInfo.keyboard, DeviceInfo.pointer);
}

// Between generations the devices of the last one are gone: only the
// devices of the running generation are closed here.
void AbortDisplayAndInput() {
  if (DeviceInfo.pointer && DeviceInfo.pointer == PointerDevice())
    DeviceInfo.pointerProc(DeviceInfo.pointer, DeviceClose);
  if (DeviceInfo.keyboard && DeviceInfo.keyboard == KeyboardDevice())
    DeviceInfo.keyboardProc(DeviceInfo.keyboard, DeviceClose);
  if (ScreensActive && ScreensProbed)
    for (int i = 0; i < ScreenDriverCount && Configured(ScreenDriverList[i]); i++)
      ScreenDriverList[i]->EnterLeaveVT(0, i);
  ShutDownDisplay();
}

void ShutDownDisplay() {
  vbeStop();
  if (FatalSignalCaught) DosAbort();
}

void HandleFatalSignal(int number) {
  DosSignal(number, DosSignalAbort);
  FatalSignalCaught = 1;
  FatalServerError("Caught signal %d.  Server aborting\n", number);
}

void ScreenBlockHook(void *, WaitTime **, DescriptorMask *) {}

void ScreenWakeupHook(void *, int result, DescriptorMask *) {
  if (result >= 0) {
    if (DeviceInfo.keyboardReader) DeviceInfo.keyboardReader();
    if (DeviceInfo.pointerReader) DeviceInfo.pointerReader();
  }
  if (VtSwitchRequested()) SwitchVirtualTerminal();
}

void SwitchVirtualTerminal() {
  if (ScreensActive) {
    EnterLeaveAllScreens(0);
    TurnDeviceOff(DeviceInfo.keyboard);
    TurnDeviceOff(DeviceInfo.pointer);
    if (ReleaseConsole()) {
      ScreensActive = 0;
      return;
    }
    EnterLeaveAllScreens(1);
  } else {
    if (!AcquireConsole()) return;
    ScreensActive = 1;
    EnterLeaveAllScreens(1);
  }
  SetScreenSaverState(ScreenSaverForce, 0);
  TurnDeviceOn(DeviceInfo.keyboard);
  TurnDeviceOn(DeviceInfo.pointer);
}
