// The bank entry points over the emulated card with the VESA chipset: rows
// of a 500x500 image written through the banked window (one bank select per
// row, as the image code does), and single pixels, against the linear view
// of the same memory and the banked-copy floor.
#include <cstring>
#include <vector>

#include "address_model.h"
#include "bank.h"
#include "chipset_driver.h"
#include "floors.h"
#include "platform/pc/emulated_svga_card.h"
#include "vbe.h"
#include "vesa_chipset.h"

namespace {

constexpr int Stride = 1024, Side = 500;

// The card in 1024x768 at 8 bits per pixel, banked, with the bank globals
// set as the bring-up sets them.
struct BankedCard {
  EmulatedSvgaCard card{EmulatedSvgaCard::Settings{size_t(8) << 20, 64}};
  ChipsetProcs saved = CurrentChipset;
  BankedCard() {
    card.Install();
    vbeModeCount = 0;
    vbeBuildModeList();
    for (int i = 0; i < vbeModeCount; i++) vbeModeTable[i].number &= ~VbeLinearModeBit;
    vbeSetMode(1024, 768, 8, 0);
    CurrentChipset.setRead = CurrentChipset.setWrite = CurrentChipset.setReadWrite = vesaSetBank;
    vgaBankForgetWindow();
    uint8_t *window = PhysicalToLinear(0, 0, EmulatedSvgaCard::WindowPhysical, 0x10000);
    ReadWindowBottom = WriteWindowBottom = window;
    ReadWindowTop = WriteWindowTop = window + 0x10000;
    SegmentSize = 0x10000;
    BankMask = 0xFFFF;
    BankShift = 16;
  }
  ~BankedCard() { CurrentChipset = saved; }
};

void WriteRowBanked(uint8_t *tagged, const uint8_t *from, int length) {
  uint8_t *p = vgaBankSetWrite(tagged);
  int room = int(WriteWindowTop - p);
  if (room >= length) {
    std::memcpy(p, from, size_t(length));
    return;
  }
  std::memcpy(p, from, size_t(room));
  p = vgaBankNextWrite(p + room);
  std::memcpy(p, from + room, size_t(length - room));
}

void BM_BankedImageRows(benchmark::State &state) {
  BankedCard card;
  std::vector<uint8_t> image(Side * Side, 9);
  for (auto _ : state) {
    for (int row = 0; row < Side; row++) WriteRowBanked(BankTag() + row * Stride, image.data() + row * Side, Side);
    benchmark::ClobberMemory();
  }
  floors::CountBytes(state, image.size());
  floors::SetFloor(state, "banked-copy/500x500");
}
BENCHMARK(BM_BankedImageRows)->Name("banked/image-rows/500x500");

void BM_LinearImageRows(benchmark::State &state) {
  BankedCard card;
  uint8_t *linear = const_cast<uint8_t *>(card.card.Memory().Bytes());
  std::vector<uint8_t> image(Side * Side, 9);
  for (auto _ : state) {
    for (int row = 0; row < Side; row++) std::memcpy(linear + row * Stride, image.data() + row * Side, Side);
    benchmark::ClobberMemory();
  }
  floors::CountBytes(state, image.size());
  floors::SetFloor(state, "memcpy/250000");
}
BENCHMARK(BM_LinearImageRows)->Name("linear/image-rows/500x500");

// One pixel a call, scattered over the first 400 rows as 1x1 fills are.
void BM_BankedPixel(benchmark::State &state) {
  BankedCard card;
  int i = 0;
  for (auto _ : state) {
    *vgaBankSetWrite(BankTag() + (i % 400) + (i / 400 % 400) * Stride) = uint8_t(i);
    i++;
  }
  floors::CountBytes(state, 1);
  floors::SetFloor(state, "memset/1");
}
BENCHMARK(BM_BankedPixel)->Name("banked/pixel");

}  // namespace
