// The bank entry points against a recording chipset: which bank each entry
// selects, what address it returns, and the bookkeeping between walks.
#include <gtest/gtest.h>

#include <vector>

#include "address_model.h"
#include "bank.h"
#include "chipset_driver.h"
#include "core_utilities.h"

namespace {

struct Selection {
  char which;  // 'r' read, 'w' write, 'b' both
  int bank;
};
std::vector<Selection> selections;
void Read(int bank) { selections.push_back({'r', bank}); }
void Write(int bank) { selections.push_back({'w', bank}); }
void Both(int bank) { selections.push_back({'b', bank}); }

bool operator==(const Selection &a, const Selection &b) { return a.which == b.which && a.bank == b.bank; }

struct BankSwitchingTest : ::testing::Test {
  BankSwitchingTest() {
    saved = CurrentChipset;
    CurrentChipset.setRead = Read;
    CurrentChipset.setWrite = Write;
    CurrentChipset.setReadWrite = Both;
    selections.clear();
    BankShift = 16;
    BankMask = 0xFFFF;
    SegmentSize = 0x10000;
    ReadWindowBottom = WriteWindowBottom = window;
    ReadWindowTop = WriteWindowTop = window + 0x10000;
    TwoBankWindows = 0;
    vgaBankForgetWindow();
  }
  ~BankSwitchingTest() override {
    CurrentChipset = saved;
    TwoBankWindows = 0;
    vgaBankForgetWindow();
  }
  ChipsetProcs saved;
  // The window with room on both sides for pointers that just left it.
  static inline uint8_t storage[3 * 0x10000];
  static inline uint8_t *const window = storage + 0x10000;
};

TEST_F(BankSwitchingTest, SetEntriesSelectTheBankAndReturnTheWindowAddress) {
  struct Case {
    uint8_t *(*entry)(uint8_t *);
    char which;
    int *bank;
  } cases[] = {{vgaBankSetReadWrite, 'b', &WriteBank}, {vgaBankSetRead, 'r', &ReadBank},
               {vgaBankSetWrite, 'w', &WriteBank}};
  for (const Case &c : cases)
    for (int b : {0, 1, 7}) {
      selections.clear();
      EXPECT_EQ(c.entry(BankTag() + 0x10000 * b + 0x4321), window + 0x4321);
      EXPECT_EQ(*c.bank, b);
      ASSERT_EQ(selections.size(), 1u);
      EXPECT_EQ(selections[0], (Selection{c.which, b}));
    }
}

TEST_F(BankSwitchingTest, NextAndPrevMoveOneBankAndOneWindow) {
  vgaBankSetWrite(BankTag() + 0x2FFFF);
  EXPECT_EQ(vgaBankNextWrite(window + 0x10000), window);
  EXPECT_EQ(WriteBank, 3);
  EXPECT_EQ(vgaBankPrevWrite(window - 1), window + 0xFFFF);
  EXPECT_EQ(WriteBank, 2);
  vgaBankSetRead(BankTag() + 0x10000);
  EXPECT_EQ(vgaBankNextRead(window + 0x10004), window + 4);
  EXPECT_EQ(ReadBank, 2);
  vgaBankPrevRead(window - 2);
  vgaBankNextReadWrite(window + 0x10000);
  vgaBankPrevReadWrite(window - 1);
  std::vector<Selection> expected = {{'w', 2}, {'w', 3}, {'w', 2}, {'r', 1}, {'r', 2},
                                     {'r', 1}, {'b', 3}, {'b', 2}};
  EXPECT_EQ(selections, expected);
}

// On a chipset with separate read and write windows.
TEST_F(BankSwitchingTest, SaveRestoreAndReselect) {
  TwoBankWindows = 1;
  vgaBankSetWrite(BankTag() + 0x50000);
  vgaBankSetRead(BankTag() + 0x20000);
  EXPECT_EQ(vgaBankSave(), 5);
  vgaBankSetWrite(BankTag() + 0x90000);
  selections.clear();
  vgaBankReselectReadWrite();
  vgaBankReselectReadAndWrite();  // the write window shows bank 9 already
  vgaBankRestore();
  std::vector<Selection> expected = {{'b', 9}, {'r', 2}, {'w', 5}, {'r', 5}};
  EXPECT_EQ(selections, expected);
  EXPECT_EQ(WriteBank, 5);
  EXPECT_EQ(ReadBank, 5);
}

// The chipset is asked only when the window must move: a selection of the
// bank it shows is skipped (one window serves reads and writes here), and
// after the window may have moved behind the entry points' back the next
// selection goes through.
TEST_F(BankSwitchingTest, SelectingTheShownBankIsSkipped) {
  uint8_t *at = BankTag() + 0x30000 + 0x20;
  EXPECT_EQ(vgaBankSetWrite(at), window + 0x20);
  EXPECT_EQ(vgaBankSetWrite(at + 1), window + 0x21);
  EXPECT_EQ(vgaBankSetRead(at), window + 0x20);
  EXPECT_EQ(vgaBankSetReadWrite(at), window + 0x20);
  vgaBankReselectReadWrite();
  vgaBankReselectReadAndWrite();
  EXPECT_EQ(selections, (std::vector<Selection>{{'w', 3}}));
  vgaBankNextWrite(window + 0x10000);
  vgaBankSetRead(at);
  vgaBankForgetWindow();
  vgaBankSetRead(at);
  std::vector<Selection> expected = {{'w', 3}, {'w', 4}, {'r', 3}, {'r', 3}};
  EXPECT_EQ(selections, expected);
  EXPECT_EQ(ReadBank, 3);
  EXPECT_EQ(WriteBank, 4);
}

TEST_F(BankSwitchingTest, LinearBufferConvertsWithoutSwitching) {
  static uint8_t buffer[1 << 20];
  ReadWindowBottom = WriteWindowBottom = buffer;
  ReadWindowTop = WriteWindowTop = buffer + sizeof buffer;
  SegmentSize = sizeof buffer;
  BankMask = sizeof buffer - 1;
  CurrentChipset.setRead = CurrentChipset.setWrite = CurrentChipset.setReadWrite = DoNothingHook<void, int>;
  EXPECT_EQ(vgaBankSetReadWrite(BankTag() + 0xFFFFF), buffer + 0xFFFFF);
  EXPECT_EQ(vgaBankSetRead(BankTag()), buffer);
  EXPECT_TRUE(selections.empty());
}

}  // namespace
