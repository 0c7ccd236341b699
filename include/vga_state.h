// The driver's image of the standard VGA registers, the routines that
// compute, save and load it, the blanking around register loads, the
// screen saver and the monitor power saving that follows it.
#pragma once
#include <cstddef>
#include <cstdint>

struct ModeLine;
struct ScreenRecord;
struct ServerTimer;

// A hardware register image (844 bytes).
struct VgaRegisterState {
  uint8_t misc;
  uint8_t crtc[25];
  uint8_t sequencer[5];
  uint8_t graphics[9];
  uint8_t attribute[21];
  uint8_t dac[768];  // red, green, blue of 256 entries, 6 bits each
  uint8_t clockIndex;
  uint8_t spare[14];
};
constexpr int VgaRegisterStateSize = 844;
static_assert(sizeof(VgaRegisterState) == VgaRegisterStateSize);

extern VgaRegisterState *NewVideoState;
extern int VgaIOBase;  // 0x3D0 or 0x3B0
extern int PowerSaverEnabled;
extern int LcdDacWorkaround;
extern ServerTimer *SuspendTimer;
extern ServerTimer *PowerOffTimer;

// The standard VGA ports.
constexpr uint16_t VgaAttributePort = 0x3C0;
constexpr uint16_t VgaAttributeReadPort = 0x3C1;
constexpr uint16_t VgaMiscWritePort = 0x3C2;
constexpr uint16_t VgaSequencerPort = 0x3C4;
constexpr uint16_t VgaDacMaskPort = 0x3C6;
constexpr uint16_t VgaDacWriteIndexPort = 0x3C8;
constexpr uint16_t VgaDacDataPort = 0x3C9;
constexpr uint16_t VgaMiscReadPort = 0x3CC;
// Input status 1 (colour or mono base): reading it also resets the
// attribute controller's index/data flip-flop.
inline uint16_t VgaInputStatusPort() { return static_cast<uint16_t>(VgaIOBase + 0xA); }

int vgaInitRegisters(ModeLine *mode, int size);
VgaRegisterState *vgaSaveRegisters(VgaRegisterState *state, int size);
void vgaRestoreRegisters(VgaRegisterState *state);
void vgaSequencerReset(int run);
void vgaScreenBlank(int blank);
bool svgaBlankScreen(ScreenRecord *screen, int on);
// Timer callbacks (the argument is the "on" flag); also called directly
// with a null timer.
uint32_t svgaMonitorPower(ServerTimer *timer, uint32_t now, void *on);
uint32_t svgaPowerSaveTimer(ServerTimer *timer, uint32_t now, void *argument);
inline void *PowerFlag(int on) { return reinterpret_cast<void *>(static_cast<intptr_t>(on)); }
