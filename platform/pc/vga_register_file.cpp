// Port decoding of the emulated VGA registers.  Only the behaviour that
// programs rely on is modelled: indexed register files, the attribute
// flip-flop reset by reading input status 1, the CRTC write protection of
// registers 0-7, the DAC's auto-incrementing read and write cycles, and
// retrace bits that change from one status read to the next so that waits
// for retrace end.
#include "platform/pc/vga_register_file.h"

#include <cstddef>

// Answers port reads and writes of the emulated VGA from plain byte arrays that start as a copy of
// one of two complete register images. Load copies an image in; Read and Write then pick a
// register by port and by the index written before it. Bit 0 of the misc register decides where
// the CRTC ports and input status 1 answer, so the base is worked out anew on each access. The
// attribute flip-flop and the DAC positions carry state between accesses, so the order in which a
// program touches the ports matters.
const VgaRegisterImage TextModeRegisters = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

const VgaRegisterImage GraphicsModeRegisters = {
    0xEF,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x50, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

void VgaRegisterFile::Load(const VgaRegisterImage &image) {
  misc_ = image.misc;
  // The loops run over the image's sizes, not the larger arrays, so registers beyond an image keep
  // what was last written. The copy bypasses WriteCrtc, so write protection does not stop a mode
  // load.
  for (size_t i = 0; i < image.sequencer.size(); i++) sequencer_[i] = image.sequencer[i];
  for (size_t i = 0; i < image.crtc.size(); i++) crtc_[i] = image.crtc[i];
  for (size_t i = 0; i < image.graphics.size(); i++) graphics_[i] = image.graphics[i];
  for (size_t i = 0; i < image.attribute.size(); i++) attribute_[i] = image.attribute[i];
  // Bit 5 set makes VideoEnabled true right after a load.
  attributeIndex_ = 0x20;
  attributeExpectsIndex_ = true;
}

uint8_t VgaRegisterFile::ReadInputStatus1() {
  attributeExpectsIndex_ = true;
  // From 0 the reads give 0x09, 0x00, 0x09 and so on, so a loop that waits for either level of a
  // bit ends by its second read.
  retraceToggle_ ^= 0x09;  // display-disable and vertical-retrace bits
  return retraceToggle_;
}

uint8_t VgaRegisterFile::Read(uint16_t port) {
  uint16_t base = CrtcBase();
  if (port == base + 0xA) return ReadInputStatus1();
  if (port == base + 4) return crtcIndex_;
  if (port == base + 5) return crtc_[crtcIndex_];
  switch (port) {
    case 0x3C0: return attributeIndex_;
    case 0x3C1: return attribute_[attributeIndex_ & 0x1F];
    case 0x3C2: return 0x10;  // input status 0: monitor sense
    case 0x3C4: return sequencerIndex_;
    case 0x3C5: return sequencer_[sequencerIndex_];
    case 0x3C6: return dacMask_;
    case 0x3C7: return dacLastWrite_ ? 0x00 : 0x03;
    case 0x3C8: return static_cast<uint8_t>(dacWriteEntry_);
    case 0x3C9: {
      // The highest index is 255 * 3 + 2 = 767, the last of the 768 bytes. The position advances
      // only after the fetch, and entry 255 wraps to 0.
      uint8_t v = dac_[dacReadEntry_ * 3 + dacReadComponent_];
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        dacReadEntry_ = (dacReadEntry_ + 1) & 0xFF;
      }
      return v;
    }
    case 0x3CC: return misc_;
    case 0x3CE: return graphicsIndex_;
    case 0x3CF: return graphics_[graphicsIndex_];
    default: return 0xFF;
  }
}

void VgaRegisterFile::WriteAttribute(uint8_t value) {
  if (attributeExpectsIndex_)
    attributeIndex_ = value & 0x3F;
  else
    attribute_[attributeIndex_ & 0x1F] = value;
  attributeExpectsIndex_ = !attributeExpectsIndex_;
}

void VgaRegisterFile::WriteCrtc(uint8_t value) {
  bool protectedRegs = crtc_[0x11] & 0x80;
  if (protectedRegs && crtcIndex_ < 7) return;
  // While protected, register 7 still accepts bit 4: with 0x1F stored, writing 0x00 leaves 0x0F.
  if (protectedRegs && crtcIndex_ == 7) value = (crtc_[7] & ~0x10) | (value & 0x10);
  crtc_[crtcIndex_] = value;
}

void VgaRegisterFile::Write(uint16_t port, uint8_t value) {
  uint16_t base = CrtcBase();
  if (port == base + 4) {
    crtcIndex_ = value;
    return;
  }
  if (port == base + 5) {
    WriteCrtc(value);
    return;
  }
  switch (port) {
    case 0x3C0: WriteAttribute(value); break;
    case 0x3C2: misc_ = value; break;
    case 0x3C4: sequencerIndex_ = value; break;
    case 0x3C5: sequencer_[sequencerIndex_] = value; break;
    case 0x3C6: dacMask_ = value; break;
    case 0x3C7:
      dacReadEntry_ = value;
      dacReadComponent_ = 0;
      dacLastWrite_ = false;
      break;
    case 0x3C8:
      dacWriteEntry_ = value;
      dacWriteComponent_ = 0;
      dacLastWrite_ = true;
      break;
    case 0x3C9:
      // Components are 6 bits wide, so 0xFF is stored as 0x3F.
      dac_[dacWriteEntry_ * 3 + dacWriteComponent_] = value & 0x3F;
      if (++dacWriteComponent_ == 3) {
        dacWriteComponent_ = 0;
        dacWriteEntry_ = (dacWriteEntry_ + 1) & 0xFF;
      }
      break;
    case 0x3CE: graphicsIndex_ = value; break;
    case 0x3CF: graphics_[graphicsIndex_] = value; break;
    default: break;
  }
}
