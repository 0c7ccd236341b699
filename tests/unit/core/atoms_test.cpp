// Atoms: the 68 predefined atoms, interning and naming, table growth, and the
// InternAtom and GetAtomName requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "atoms.h"
#include "request_capture.h"
#include "x_protocol.h"

namespace {

// Checks the atom table through direct calls and through the two request handlers. Each test
// starts from SetUpAtoms, which leaves 68 atoms, so the first new name is expected to become 69.
// The request tests put a request into a CapturingClient, call the handler and read the reply
// bytes back; refusals are checked by the returned error code. Numbered gives distinct names for
// filling the table.
std::string Numbered(int i) {
  std::string name = "A";
  name += std::to_string(i);
  return name;
}

class AtomsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUpAtoms(); }
  void TearDown() override { ResetAtoms(); }
  // With create false an unknown name gives 0 instead of a new atom.
  static uint32_t Intern(const char *name, bool create = true) {
    return AtomForName(name, unsigned(std::strlen(name)), create);
  }
};

TEST_F(AtomsTest, PredefinedAtomsHaveTheirProtocolNumbers) {
  struct Case {
    const char *name;
    uint32_t atom;
  } cases[] = {{"PRIMARY", AtomPrimary}, {"SECONDARY", 2},  {"CUT_BUFFER7", 16},
               {"STRING", AtomString},   {"WM_HINTS", 35},  {"WM_NORMAL_HINTS", 40},
               {"FONT_NAME", 63},        {"WM_CLASS", 67},  {"WM_TRANSIENT_FOR", AtomWmTransientFor}};
  for (const Case &c : cases) {
    // Create is false, so a missing predefined name fails here with 0 rather than being added at
    // the end.
    EXPECT_EQ(Intern(c.name, false), c.atom) << c.name;
    EXPECT_STREQ(NameOfAtom(c.atom), c.name);
  }
  EXPECT_EQ(LastAtom, 68u);
  EXPECT_EQ(Intern("NEW_NAME"), 69u);
  EXPECT_EQ(Intern("NEW_NAME", false), 69u);
}

TEST_F(AtomsTest, NamesAreExactCaseSensitiveAndLengthSensitive) {
  uint32_t abc = Intern("ABC");
  uint32_t abcd = Intern("ABCD");
  uint32_t ab = Intern("AB");
  EXPECT_NE(abc, abcd);
  EXPECT_NE(abc, ab);
  EXPECT_NE(Intern("abc"), abc);
  EXPECT_EQ(AtomForName("ABCDEF", 3, false), abc);  // only the given length counts
  EXPECT_EQ(Intern("UNKNOWN", false), 0u);
  EXPECT_EQ(NameOfAtom(0), nullptr);
  EXPECT_EQ(NameOfAtom(LastAtom + 1), nullptr);
  EXPECT_FALSE(AtomExists(0));
  EXPECT_TRUE(AtomExists(LastAtom));
  EXPECT_FALSE(AtomExists(LastAtom + 1));
}

TEST_F(AtomsTest, MakingAtomOneHundredDoublesTheTable) {
  EXPECT_EQ(AtomTableCapacity, 100u);
  // Atoms 69 to 99 fit a table of 100, whose number 0 stands for no atom; number 100 is the first
  // that needs a larger table.
  for (int i = 69; i < 100; i++) ASSERT_EQ(Intern((Numbered(i)).c_str()), uint32_t(i));
  EXPECT_EQ(AtomTableCapacity, 100u);
  ASSERT_EQ(Intern("A100"), 100u);
  EXPECT_EQ(AtomTableCapacity, 200u);
  // Names given before the growth must still be found after it.
  for (int i = 69; i <= 100; i++) EXPECT_EQ(NameOfAtom(uint32_t(i)), Numbered(i));
}

TEST_F(AtomsTest, EveryGenerationStartsAfresh) {
  Intern("FROM_LAST_GENERATION");
  SetUpAtoms();
  EXPECT_EQ(Intern("FROM_LAST_GENERATION", false), 0u);
  EXPECT_EQ(LastAtom, 68u);
}

TEST_F(AtomsTest, InternAtomRequest) {
  CapturingClient c;
  c.SetRequest(OpInternAtom, 0, CountedString("WM_TRANSIENT_FOR"));
  ASSERT_EQ(HandleInternAtom(&c.record), 0);
  ASSERT_EQ(c.output.size(), 32u);
  EXPECT_EQ(c.output[0], 1);
  EXPECT_EQ(c.OutputCard16(2), uint16_t(c.record.sequence));
  EXPECT_EQ(c.OutputCard32(4), 0u);
  EXPECT_EQ(c.OutputCard32(8), 68u);

  c.SetRequest(OpInternAtom, 1, CountedString("NOT_THERE"));  // only if exists
  ASSERT_EQ(HandleInternAtom(&c.record), 0);
  EXPECT_EQ(c.OutputCard32(8), 0u);
  c.SetRequest(OpInternAtom, 0, CountedString("NOT_THERE"));
  ASSERT_EQ(HandleInternAtom(&c.record), 0);
  EXPECT_EQ(c.OutputCard32(8), 69u);
}

TEST_F(AtomsTest, InternAtomRefusals) {
  CapturingClient c;
  c.SetRequest(OpInternAtom, 2, CountedString("X"));
  EXPECT_EQ(HandleInternAtom(&c.record), ErrorBadValue);
  EXPECT_EQ(c.record.errorValue, 2u);
  // The name takes 2 units after 2 units of header and count, so 4 are needed and 3 are given.
  c.SetRequest(OpInternAtom, 0, CountedString("ABCDEFGH"), 3);  // one unit short
  EXPECT_EQ(HandleInternAtom(&c.record), ErrorBadLength);
  // One unit is the bare header, without room for the count field.
  c.SetRequest(OpInternAtom, 0, {}, 1);
  EXPECT_EQ(HandleInternAtom(&c.record), ErrorBadLength);
  EXPECT_TRUE(c.output.empty());
}

TEST_F(AtomsTest, GetAtomNameRequest) {
  CapturingClient c;
  uint32_t atom = AtomString;
  std::vector<uint8_t> body(4);
  std::memcpy(body.data(), &atom, 4);
  c.SetRequest(OpGetAtomName, 0, body);
  ASSERT_EQ(HandleGetAtomName(&c.record), 0);
  // The captured output ends with the 6 name bytes, while the length field counts them padded to
  // 8, which is 2 units.
  ASSERT_EQ(c.output.size(), 32u + 6);
  EXPECT_EQ(c.OutputCard32(4), 2u);  // (6 + 3) / 4
  EXPECT_EQ(c.OutputCard16(8), 6u);
  EXPECT_EQ(std::string(c.output.begin() + 32, c.output.end()), "STRING");

  for (uint32_t bad : {0u, 69u}) {
    std::memcpy(body.data(), &bad, 4);
    c.SetRequest(OpGetAtomName, 0, body);
    EXPECT_EQ(HandleGetAtomName(&c.record), ErrorBadAtom);
    EXPECT_EQ(c.record.errorValue, bad);
  }
  // The request is exactly 2 units long, so an overlong one is refused too.
  c.SetRequest(OpGetAtomName, 0, body, 3);
  EXPECT_EQ(HandleGetAtomName(&c.record), ErrorBadLength);
}

}  // namespace
