// Power-on of the emulated PC's hardware: the SVGA card with its default
// 8 MiB of video memory, the printer ports, the keyboard with the BIOS
// keyboard service, the speaker and the mouse driver are installed before
// the program starts, as they are in the machine once DOS has booted, and
// the monitor is attached.
#include "platform/pc/emulated_pc.h"

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/emulated_svga_card.h"
#include "platform/pc/monitor_service.h"
#include "platform/pc/emulated_mouse.h"
#include "platform/pc/emulated_speaker.h"
#include "platform/pc/printer_port.h"

namespace {

EmulatedSvgaCard &PowerOn() {
  // Never destroyed: the monitor may look at the card until the process ends.
  static EmulatedSvgaCard *card = [] {
    auto *c = new EmulatedSvgaCard(EmulatedSvgaCard::Settings{});
    c->Install();
    InstallEmulatedPrinterPorts();
    InstallEmulatedBiosKeyboard();
    InstallEmulatedSpeaker();
    InstallEmulatedMouse();
    StartMonitorService(*c);
    return c;
  }();
  return *card;
}

}  // namespace

// Referenced by the link (platform/pc/CMakeLists.txt), so that the static
// power-on below is part of every program.
int EmulatedPcPowerOnAnchor = 0;
static EmulatedSvgaCard &poweredOnCard = PowerOn();

EmulatedSvgaCard &EmulatedPcCard() { return PowerOn(); }
