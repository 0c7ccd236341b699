// The emulated card's video BIOS and memory map, through interrupt 10h and
// conventional memory as a program sees them.
#include <gtest/gtest.h>

#include <cstring>

#include "address_model.h"
#include "platform/dos/dpmi.h"
#include "platform/pc/emulated_svga_card.h"

namespace {

// The transfer segment times 16 is its linear address. Call passes the same segment in ES with DI
// zero, so the blocks the BIOS fills at ES:DI are read back from here.
constexpr uint32_t Buffer = uint32_t(TransferBufferSegment) * 16;

uint16_t Word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Registers not named here go in as zero. The handler's results come back in the same structure.
// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
RealModeRegisters Call(uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0) {
  RealModeRegisters r = {};
  r.eax = ax;
  r.ebx = bx;
  r.ecx = cx;
  r.edx = dx;
  r.es = TransferBufferSegment;
  EXPECT_TRUE(SimulateRealModeInterrupt(0x10, r));
  return r;
}
// AX after a VBE call: AL is 4F when the function is known, and AH is 0 for success, 1 for failure
// and 3 for a call that does not fit the current mode. Hence 004F, 014F and 034F below.
uint16_t Status(const RealModeRegisters &r) { return r.eax & 0xFFFF; }

// Each test gets a newly built card, installed before its body runs. The arguments let a derived
// fixture change the memory size in bytes or the window granularity in KiB.
struct CardTest : ::testing::Test {
  explicit CardTest(size_t memory = size_t(8) << 20, uint32_t granularity = 64)
      : card(EmulatedSvgaCard::Settings{memory, granularity}) {
    card.Install();
  }
  EmulatedSvgaCard card;
};

TEST_F(CardTest, ControllerInfoListsTheModesAndMemory) {
  // The caller's "VBE2" mark asks for the VBE 2.0 form of the block, and the answer must replace
  // it with "VESA".
  DosMemoryPut(Buffer, "VBE2", 4);
  ASSERT_EQ(Status(Call(0x4F00)), 0x004F);
  uint8_t block[512];
  DosMemoryGet(Buffer, block, sizeof block);
  EXPECT_EQ(std::memcmp(block, "VESA", 4), 0);
  EXPECT_EQ(Word(block + 4), 0x0200);
  EXPECT_EQ(Word(block + 18), 128);  // 8 MiB in 64 KiB units
  // Far pointers are stored offset first, then segment, so the linear address is segment * 16 +
  // offset. The OEM string below is found the same way.
  uint32_t list = Word(block + 16) * 16u + Word(block + 14);
  uint8_t w[2];
  int count = 0;
  // The address advances before each further read, so the count leaves out the closing FFFF.
  for (DosMemoryGet(list, w, 2); Word(w) != 0xFFFF; DosMemoryGet(list += 2, w, 2)) count++;
  EXPECT_EQ(count, 12);
  char oem[32] = {};
  DosMemoryGet(Word(block + 8) * 16u + Word(block + 6), oem, sizeof oem - 1);
  EXPECT_STREQ(oem, "Corvane emulated SVGA");
}

TEST_F(CardTest, ModeInfoDescribesEachDepth) {
  struct Case {
    uint16_t mode;
    int width, height, bpp, model, redSize, redPos;
  } cases[] = {{0x101, 640, 480, 8, 4, 0, 0}, {0x117, 1024, 768, 16, 6, 5, 11}, {0x11B, 1280, 1024, 32, 6, 8, 16}};
  for (const Case &c : cases) {
    ASSERT_EQ(Status(Call(0x4F01, 0, c.mode)), 0x004F);
    uint8_t info[256];
    DosMemoryGet(Buffer, info, sizeof info);
    EXPECT_EQ(Word(info) & 0x81, 0x81) << c.mode;  // supported, linear frame buffer
    EXPECT_EQ(Word(info + 4), 64);
    EXPECT_EQ(Word(info + 8), 0xA000);
    // Bytes per line follow from width and depth: 1024 * 16 / 8 = 2048 for mode 117, 1280 * 32 / 8
    // = 5120 for mode 11B.
    EXPECT_EQ(Word(info + 16), c.width * c.bpp / 8);
    EXPECT_EQ(Word(info + 18), c.width);
    EXPECT_EQ(Word(info + 20), c.height);
    EXPECT_EQ(info[25], c.bpp);
    EXPECT_EQ(info[27], c.model);
    EXPECT_EQ(info[31], c.redSize);
    EXPECT_EQ(info[32], c.redPos);
    EXPECT_EQ(Word(info + 40) | (uint32_t(Word(info + 42)) << 16), EmulatedSvgaCard::LinearPhysical);
  }
  // A mode number that is not offered fails the call itself, unlike a known mode that merely lacks
  // memory.
  EXPECT_EQ(Status(Call(0x4F01, 0, 0x150)), 0x014F);
}

struct SmallCardTest : CardTest {
  SmallCardTest() : CardTest(size_t(1) << 20) {}
};

// The limit is the size of one frame: 1024 * 768 = 786432 bytes fit in 1048576, 1280 * 1024 =
// 1310720 do not. The information call still succeeds for the larger mode and only clears the
// supported bit; setting the mode is what fails.
TEST_F(SmallCardTest, ModesLargerThanMemoryAreNotSupported) {
  ASSERT_EQ(Status(Call(0x4F01, 0, 0x105)), 0x004F);  // 1024x768x8 fits in 1 MiB
  uint8_t info[256];
  DosMemoryGet(Buffer, info, sizeof info);
  EXPECT_EQ(Word(info) & 1, 1);
  ASSERT_EQ(Status(Call(0x4F01, 0, 0x107)), 0x004F);  // 1280x1024x8 does not
  DosMemoryGet(Buffer, info, sizeof info);
  EXPECT_EQ(Word(info) & 1, 0);
  EXPECT_EQ(Status(Call(0x4F02, 0x107)), 0x014F);
}

TEST_F(CardTest, ProtectedModeInterfaceIsRefused) { EXPECT_EQ(Status(Call(0x4F0A)), 0x014F); }

TEST_F(CardTest, TextModeGetAndSet) {
  EXPECT_EQ(Call(0x0F00).eax & 0xFF, 3u);
  ASSERT_EQ(Status(Call(0x4F02, 0x101)), 0x004F);
  EXPECT_TRUE(card.Scanout().graphics);
  Call(0x0003);
  EXPECT_FALSE(card.Scanout().graphics);
  EXPECT_EQ(Call(0x0F00).eax & 0xFF, 3u);
  // A text cell is a character byte followed by its attribute, so the cleared screen begins with a
  // blank in light grey on black.
  EXPECT_EQ(ConventionalMemory()[0xB8000], ' ');
  EXPECT_EQ(ConventionalMemory()[0xB8001], 0x07);
}

TEST_F(CardTest, ModeSetClearsMemoryUnlessAskedToKeepIt) {
  card.Memory().Bytes()[100] = 0x5A;
  // Bit 15 of the mode number asks to keep the memory: 8101 is mode 101 with that bit. The plain
  // 0101 after it wipes the same byte.
  ASSERT_EQ(Status(Call(0x4F02, 0x8101)), 0x004F);
  EXPECT_EQ(card.Memory().Bytes()[100], 0x5A);
  ASSERT_EQ(Status(Call(0x4F02, 0x0101)), 0x004F);
  EXPECT_EQ(card.Memory().Bytes()[100], 0);
}

// Lengths round up to 8 bytes. At 8 bits 1001 pixels become 1008 bytes; at 16 bits they need 2002
// bytes, become 2008 and so hold 1004 pixels. A line of 600 is shorter than the mode's 640 and is
// refused, as is 20000.
TEST_F(CardTest, ScanLineLengthRoundsToTheCrtcUnit) {
  struct Case {
    uint16_t mode;
    int pixels;
    uint16_t status;
    int bytes, actual;
  } cases[] = {
      {0x101, 1000, 0x004F, 1000, 1000}, {0x101, 1001, 0x004F, 1008, 1008}, {0x111, 1001, 0x004F, 2008, 1004},
      {0x112, 1024, 0x004F, 4096, 1024}, {0x101, 600, 0x014F, 0, 0},      {0x101, 20000, 0x014F, 0, 0},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Status(Call(0x4F02, c.mode)), 0x004F);
    RealModeRegisters r = Call(0x4F06, 0, c.pixels);
    EXPECT_EQ(Status(r), c.status) << c.pixels;
    // A refused case has no length to compare, and its zero would be the divisor below.
    if (c.status != 0x004F) continue;
    EXPECT_EQ(int(r.ebx & 0xFFFF), c.bytes);
    EXPECT_EQ(int(r.ecx & 0xFFFF), c.actual);
    // DX tells how many lines of this length fit in the 8 MiB: 8388608 / 1000 gives 8388.
    EXPECT_EQ(r.edx & 0xFFFF, (8u << 20) / c.bytes);
    EXPECT_EQ(card.Scanout().stride, uint32_t(c.bytes));
  }
}

TEST_F(CardTest, DisplayStartMovesTheShownOrigin) {
  ASSERT_EQ(Status(Call(0x4F02, 0x111)), 0x004F);
  ASSERT_EQ(Status(Call(0x4F06, 0, 1024)), 0x004F);
  ASSERT_EQ(Status(Call(0x4F07, 0x80, 16, 10)), 0x004F);
  EXPECT_EQ(card.Scanout().displayStart, 10u * 2048 + 16 * 2);
  RealModeRegisters r = Call(0x4F07, 0x01);
  EXPECT_EQ(r.ecx & 0xFFFF, 16u);
  EXPECT_EQ(r.edx & 0xFFFF, 10u);
  // The shown line must end inside the logical one: 400 + 640 = 1040 is more than 1024.
  EXPECT_EQ(Status(Call(0x4F07, 0, 400, 0)), 0x014F);  // past the logical line
}

// The window at A000 and the linear frame buffer are views of one memory.
void CheckWindowAgainstLinearView(uint32_t granularityKiB) {
  EmulatedSvgaCard card(EmulatedSvgaCard::Settings{size_t(1) << 20, granularityKiB});
  card.Install();
  ASSERT_EQ(Status(Call(0x4F02, 0x101)), 0x004F);
  uint8_t *window = PhysicalToLinear(0, 0, EmulatedSvgaCard::WindowPhysical, 0x10000);
  uint8_t *linear = PhysicalToLinear(0, 1, EmulatedSvgaCard::LinearPhysical, 1 << 20);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(linear, nullptr);
  // The last position is the final granule of the 1 MiB: 15 for 64 KiB steps, 255 for 4 KiB steps.
  for (uint32_t position : {0u, 1u, 5u, 1024u / granularityKiB - 1}) {
    ASSERT_EQ(Status(Call(0x4F05, 0, 0, position)), 0x004F);
    EXPECT_EQ(Call(0x4F05, 0x0100).edx & 0xFFFF, position);
    size_t base = size_t(position) * granularityKiB * 1024;
    // The mark differs between the positions of one run (1, 4, 16 and so on), so a window left on
    // an earlier bank cannot pass by chance.
    uint8_t mark = static_cast<uint8_t>(position * 3 + 1);
    window[7] = mark;
    EXPECT_EQ(linear[base + 7], mark) << granularityKiB << " " << position;
    // With 4 KiB steps the last base is FF000, and FF000 + FFFF wraps to EFFF. With 64 KiB steps
    // the window ends exactly at the end of memory and the mask changes nothing.
    linear[(base + 0xFFFF) & 0xFFFFF] = 0xC3;
    EXPECT_EQ(window[0xFFFF], 0xC3);  // the last window wraps to the start
  }
}

TEST(CardWindowTest, WindowShowsTheSelectedPartOfTheLinearView) {
  for (uint32_t g : {4u, 16u, 64u}) CheckWindowAgainstLinearView(g);
}

// Selecting the bank the window already shows maps nothing anew: writes
// after it still land in that bank, the banks on either side stay as they
// were, and the next real move shows the other bank.
TEST_F(CardTest, ReselectingTheShownBankKeepsWritesInIt) {
  ASSERT_EQ(Status(Call(0x4F02, 0x101)), 0x004F);
  uint8_t *window = PhysicalToLinear(0, 0, EmulatedSvgaCard::WindowPhysical, 0x10000);
  uint8_t *linear = PhysicalToLinear(0, 1, EmulatedSvgaCard::LinearPhysical, 1 << 20);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(linear, nullptr);
  std::memset(linear, 0x55, 0x50000);  // guard bytes around banks 3 and 4
  for (uint32_t position : {3u, 3u, 3u}) ASSERT_EQ(Status(Call(0x4F05, 0, 0, position)), 0x004F);
  // Both edges of the 64 KiB window are written, so a bank mapped too low or too high would
  // disturb the guard bytes at 2FFFF or 40000.
  window[0] = 0xA1;
  window[0xFFFF] = 0xA2;
  ASSERT_EQ(Status(Call(0x4F05, 0, 0, 3)), 0x004F);
  window[0x100] = 0xA3;
  EXPECT_EQ(linear[0x30000], 0xA1);
  EXPECT_EQ(linear[0x3FFFF], 0xA2);
  EXPECT_EQ(linear[0x30100], 0xA3);
  EXPECT_EQ(linear[0x2FFFF], 0x55);
  EXPECT_EQ(linear[0x40000], 0x55);
  ASSERT_EQ(Status(Call(0x4F05, 0, 0, 4)), 0x004F);
  window[0] = 0xB1;
  EXPECT_EQ(linear[0x40000], 0xB1);
  EXPECT_EQ(linear[0x30000], 0xA1);
  EXPECT_EQ(window[0x10000 - 1], 0x55);  // bank 4 as it was
}

TEST_F(CardTest, WindowControlRefusesWindowBAndLinearModes) {
  ASSERT_EQ(Status(Call(0x4F02, 0x101)), 0x004F);
  EXPECT_EQ(Status(Call(0x4F05, 1, 0, 2)), 0x014F);
  // Bit 14 of the mode number selects the linear frame buffer. Moving the window is then a call
  // invalid in this mode (034F), not a plain failure.
  ASSERT_EQ(Status(Call(0x4F02, 0x4101)), 0x004F);
  EXPECT_EQ(Status(Call(0x4F05, 0, 0, 2)), 0x034F);
}

TEST_F(CardTest, OnlyDeviceRangesAreBacked) {
  EXPECT_EQ(PhysicalToLinear(0, 0, 0xA0000, 0x10000), PhysicalMemoryBase() + 0xA0000);
  // A range must lie wholly inside a device: one byte beyond the 64 KiB window refuses the whole
  // request instead of shortening it.
  EXPECT_EQ(PhysicalToLinear(0, 0, 0xA0000, 0x10001), nullptr);
  EXPECT_EQ(PhysicalToLinear(0, 1, EmulatedSvgaCard::LinearPhysical, (8 << 20) + 1), nullptr);
  EXPECT_EQ(PhysicalToLinear(0, 0, 0x100000, 16), nullptr);
}

// The tag range is half open: its first and last bytes count as banked, the byte after it does
// not. The real address of the window is not a tagged one either.
TEST(AddressModelTest, TaggedAddressesAreToldApartByRange) {
  EXPECT_TRUE(IsBankedAddress(BankTag()));
  EXPECT_TRUE(IsBankedAddress(BankTag() + BankTagRangeSize - 1));
  EXPECT_FALSE(IsBankedAddress(BankTag() + BankTagRangeSize));
  int local = 0;
  EXPECT_FALSE(IsBankedAddress(&local));
  EXPECT_FALSE(IsBankedAddress(PhysicalMemoryBase() + 0xA0000));
}

}  // namespace
