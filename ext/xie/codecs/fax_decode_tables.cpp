// Builds the decoders' look-up tables from the code lists at compile time;
// a code list whose codes overlap does not compile.
#include "ext/xie/codecs/fax_decode_tables.h"

#include <array>

#include "ext/xie/codecs/fax_codes.h"

namespace {

template <int Bits>
struct RunTable {
  std::array<FaxRunEntry, std::size_t(1) << Bits> entries{};
  bool overlap = false;

  // Enters a code under each table index that starts with its bits, so one look-up finds it
  // whatever follows. In the 12-bit table the 4-bit code 0111 has shift 8 and fills 0x700 to
  // 0x7FF.
  constexpr void Add(FaxCode code, int run, bool makeUp) {
    int shift = Bits - code.length;
    int first = code.bits << shift;
    for (int i = first; i < first + (1 << shift); i++) {
      if (entries[i].length) overlap = true;
      entries[i] = {int16_t(run), uint8_t(makeUp), code.length};
    }
  }
};

template <int Bits>
constexpr RunTable<Bits> BuildRuns(const FaxCode (&terminating)[64], const FaxCode (&makeUp)[27]) {
  RunTable<Bits> t;
  // A zeroed entry would read as a run of 0 pixels, so unused patterns need their own mark; length
  // stays 0 because Add takes a nonzero length as occupied.
  for (auto &e : t.entries) e = {FaxNoCode, 0, 0};
  for (int r = 0; r < 64; r++) t.Add(terminating[r], r, false);
  for (int n = 1; n <= 27; n++) t.Add(makeUp[n - 1], n * 64, true);
  // Both colours share these codes; n runs on from the 27 above, giving runs of 1792 to 2560.
  for (int n = 28; n <= 40; n++) t.Add(FaxExtendedMakeUp[n - 28], n * 64, true);
  t.Add(FaxEol, FaxEolCode, false);
  return t;
}

constexpr auto White = BuildRuns<12>(FaxWhiteTerminating, FaxWhiteMakeUp);
constexpr auto Black = BuildRuns<13>(FaxBlackTerminating, FaxBlackMakeUp);
static_assert(!White.overlap && !Black.overlap, "the run codes must form a prefix code");

struct ModeTable {
  std::array<FaxModeEntry, 256> entries{};
  bool overlap = false;
  constexpr void Add(FaxCode code, uint8_t mode, uint8_t length) {
    int shift = 8 - code.length;
    for (int i = code.bits << shift; i < (code.bits + 1) << shift; i++) {
      if (entries[i].length || entries[i].mode) overlap = true;
      entries[i] = {mode, length};
    }
  }
};

constexpr ModeTable BuildModes() {
  ModeTable t;
  t.Add(FaxPassCode, FaxModePass, FaxPassCode.length);
  t.Add(FaxHorizontalCode, FaxModeHorizontal, FaxHorizontalCode.length);
  for (int d = -3; d <= 3; d++) {
    FaxCode code = FaxVerticalCodes[d + 3];
    // The encoder picks its code with the same index, a1 - b1 + 3, so d = -2 becomes mode 4 on
    // both sides.
    t.Add(code, uint8_t(FaxModeV0 + d), code.length);
  }
  t.Add({0x01, 7}, FaxModeNone, 7);  // the extension prefix
  // Value 1 alone gets length 0, which is why EveryModeEntryFilled exempts it.
  t.Add({0x01, 8}, FaxModeNone, 0);
  t.Add({0x00, 8}, FaxModeNone, 8);
  return t;
}
constexpr ModeTable Modes = BuildModes();
static_assert(!Modes.overlap, "the mode codes must form a prefix code");

constexpr bool EveryModeEntryFilled() {
  for (int i = 0; i < 256; i++)
    if (Modes.entries[i].length == 0 && i != 1) return false;
  return true;
}
static_assert(EveryModeEntryFilled(), "every 8-bit value begins a mode code or a non-mode pattern");

}  // namespace

// The header's extern declarations give these const arrays external linkage; without that include
// they would be local to this file.
const std::array<FaxRunEntry, 4096> FaxWhiteRuns = White.entries;
const std::array<FaxRunEntry, 8192> FaxBlackRuns = Black.entries;
const std::array<FaxModeEntry, 256> FaxModes = Modes.entries;
