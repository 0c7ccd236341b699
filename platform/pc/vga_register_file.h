// The standard VGA registers of the emulated card as its I/O ports decode
// them: miscellaneous output, sequencer, CRTC (at 0x3D4 or 0x3B4 by the
// miscellaneous output's I/O address bit), graphics controller, attribute
// controller with its index/data flip-flop, DAC, and input status 1.
#pragma once
#include <array>
#include <cstdint>

struct VgaRegisterImage {
  uint8_t misc;
  std::array<uint8_t, 5> sequencer;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 9> graphics;
  std::array<uint8_t, 21> attribute;
};

// Register images that the BIOS loads with a mode.
extern const VgaRegisterImage TextModeRegisters;
extern const VgaRegisterImage GraphicsModeRegisters;

class VgaRegisterFile {
 public:
  VgaRegisterFile() { Load(TextModeRegisters); }
  void Load(const VgaRegisterImage &image);

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

  uint8_t Misc() const { return misc_; }
  uint8_t Sequencer(int index) const { return sequencer_[index & 0xFF]; }
  uint8_t Crtc(int index) const { return crtc_[index & 0xFF]; }
  uint8_t Attribute(int index) const { return attribute_[index & 0x1F]; }
  // Palette address source: the attribute controller drives the display
  // only while the index register's bit 5 is set.
  bool VideoEnabled() const { return attributeIndex_ & 0x20; }
  bool AttributeExpectsIndex() const { return attributeExpectsIndex_; }
  uint8_t DacMask() const { return dacMask_; }
  const std::array<uint8_t, 768> &Dac() const { return dac_; }

 private:
  uint16_t CrtcBase() const { return (misc_ & 1) ? 0x3D0 : 0x3B0; }
  uint8_t ReadInputStatus1();
  void WriteAttribute(uint8_t value);
  void WriteCrtc(uint8_t value);

  uint8_t misc_ = 0;
  uint8_t sequencerIndex_ = 0, crtcIndex_ = 0, graphicsIndex_ = 0;
  std::array<uint8_t, 256> sequencer_{}, crtc_{}, graphics_{};
  std::array<uint8_t, 32> attribute_{};
  uint8_t attributeIndex_ = 0x20;
  bool attributeExpectsIndex_ = true;
  uint8_t retraceToggle_ = 0;
  std::array<uint8_t, 768> dac_{};
  uint8_t dacMask_ = 0xFF;
  int dacWriteEntry_ = 0, dacWriteComponent_ = 0;
  int dacReadEntry_ = 0, dacReadComponent_ = 0;
  bool dacLastWrite_ = true;
};
