// A scripted VBE BIOS for the driver's VBE code: a mode list of any shape,
// a chosen window granularity, and optionally a protected-mode interface
// whose set-window entry records its calls.  It stands where the emulated
// card's BIOS answers interrupt 10h.
#pragma once
#include <cstring>
#include <vector>

#include "platform/dos/dpmi.h"
#include "platform/pc/firmware_entry.h"

struct FakeVbeMode {
  uint16_t number, width, height;
  uint8_t bitsPerPixel;
  uint16_t attributes;  // 0x01 supported, 0x80 linear frame buffer
  uint16_t granularityKiB;
  uint32_t physBase;
};

struct WindowCall {
  uint32_t bx, dx;
};

class FakeVbeBios {
 public:
  std::vector<FakeVbeMode> modes;
  bool protectedModeInterface = false;
  bool failControllerInfo = false;
  std::vector<WindowCall> realModeWindowCalls, protectedModeWindowCalls;
  std::vector<uint32_t> setModes;

  FakeVbeBios() {
    current = this;
    SetRealModeHandler(0x10, Interrupt);
  }
  ~FakeVbeBios() {
    current = nullptr;
    SetRealModeHandler(0x10, nullptr);
  }

 private:
  static constexpr uint32_t RomLinear = 0xC0000;  // the table and mode list live in the "ROM"
  static constexpr uint32_t ListLinear = 0xC1000;
  static inline FakeVbeBios *current = nullptr;

  static void Put16(uint8_t *b, int at, uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
  }
  static uint32_t EsDi(const RealModeRegisters &r) { return r.es * 16u + (r.edi & 0xFFFF); }
  static void Ok(RealModeRegisters &r) { r.eax = 0x004F; }

  static void ProtectedSetWindow(RealModeRegisters &r) {
    current->protectedModeWindowCalls.push_back({r.ebx, r.edx});
  }

  static void Interrupt(RealModeRegisters &r) {
    FakeVbeBios &bios = *current;
    switch (r.eax & 0xFFFF) {
      case 0x4F00: {
        if (bios.failControllerInfo) return;
        uint8_t block[512] = {};
        std::memcpy(block, "VESA", 4);
        Put16(block, 4, 0x200);
        Put16(block, 6, 0x10);  // OEM string at C000:0010
        Put16(block, 8, 0xC000);
        Put16(block, 14, ListLinear & 0xF);
        Put16(block, 16, ListLinear >> 4);
        Put16(block, 18, 16);
        DosMemoryPut(RomLinear + 0x10, "FAKE", 5);
        std::vector<uint8_t> list;
        for (const FakeVbeMode &m : bios.modes) list.insert(list.end(), {uint8_t(m.number), uint8_t(m.number >> 8)});
        list.insert(list.end(), {0xFF, 0xFF});
        DosMemoryPut(ListLinear, list.data(), list.size());
        DosMemoryPut(EsDi(r), block, sizeof block);
        return Ok(r);
      }
      case 0x4F01:
        for (const FakeVbeMode &m : bios.modes)
          if (m.number == (r.ecx & 0xFFFF)) {
            uint8_t info[256] = {};
            Put16(info, 0, m.attributes);
            Put16(info, 4, m.granularityKiB);
            Put16(info, 6, 64);
            Put16(info, 18, m.width);
            Put16(info, 20, m.height);
            info[25] = m.bitsPerPixel;
            Put16(info, 40, m.physBase & 0xFFFF);
            Put16(info, 42, m.physBase >> 16);
            DosMemoryPut(EsDi(r), info, sizeof info);
            return Ok(r);
          }
        return;
      case 0x4F02:
        bios.setModes.push_back(r.ebx);
        return Ok(r);
      case 0x4F05:
        bios.realModeWindowCalls.push_back({r.ebx, r.edx});
        return Ok(r);
      case 0x4F0A: {
        if (!bios.protectedModeInterface) return;
        // Offsets of set window, set display start, set palette; the code.
        uint8_t table[16] = {};
        Put16(table, 0, 8);
        WriteFirmwareTrap(table + 8, Trap());
        DosMemoryPut(RomLinear + 0x100, table, sizeof table);
        r.es = 0xC000;
        r.edi = 0x100;
        r.ecx = sizeof table;
        return Ok(r);
      }
      default: return;
    }
  }

  static uint16_t Trap() {
    static const uint16_t trap = RegisterFirmwareRoutine(ProtectedSetWindow);
    return trap;
  }
};
