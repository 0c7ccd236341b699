// The extension registry: opcodes from 128, event and error bases, limits,
// aliases, the minor opcode of a failing request, shutdown, and the
// QueryExtension and ListExtensions requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch.h"
#include "extension.h"
#include "gc.h"
#include "request_capture.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

// Names in the order CloseDown was called. TearDown shuts the registry down and so adds names
// after a test has ended, which is why SetUp clears the list.
std::vector<std::string> closedDown;

// Two separate handlers, so a test can tell which one landed in the normal table and which in the
// swapped one.
int Handler(ClientRecord *) { return 0; }
int SwappedHandler(ClientRecord *) { return 0; }
void CloseDown(ExtensionRecord *extension) { closedDown.push_back(extension->name); }
// Never called; only their addresses are compared.
void NamedA() {}
void NamedB() {}
// Doubling makes the result differ from RequestMinorByte, which shows that the extension's own
// procedure was used.
uint16_t MinorTimesTwo(ClientRecord *client) { return uint16_t(client->requestBuffer[1] * 2); }

class ExtensionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { closedDown.clear(); }
  // The registry is global, so each test has to leave it empty for the next one's codes to start
  // at their bases again.
  void TearDown() override { ShutDownExtensions(); }
  static ExtensionRecord *Register(const char *name, int events, int errors) {
    return RegisterExtension(name, events, errors, Handler, SwappedHandler, CloseDown, RequestMinorByte);
  }
};

TEST_F(ExtensionRegistryTest, OpcodesAndBasesFollowRegistrationOrder) {
  ExtensionRecord *first = Register("FIRST", 2, 3);
  ExtensionRecord *second = Register("SECOND", 0, 0);
  ExtensionRecord *third = Register("THIRD", 1, 1);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->majorOpcode, 128);
  EXPECT_EQ(first->firstEvent, 64);
  // The end is exclusive: two events take 64 and 65, and three errors take 128 to 130.
  EXPECT_EQ(first->endEvent, 66);
  EXPECT_EQ(first->firstError, 128);
  EXPECT_EQ(first->endError, 131);
  EXPECT_EQ(second->majorOpcode, 129);
  // An extension without events or errors gets base 0 and uses up no codes, so the third one
  // starts where the first ended.
  EXPECT_EQ(second->firstEvent, 0);
  EXPECT_EQ(second->endEvent, 0);
  EXPECT_EQ(second->firstError, 0);
  EXPECT_EQ(third->firstEvent, 66);
  EXPECT_EQ(third->firstError, 131);
  EXPECT_EQ(RequestVector[129], Handler);
  EXPECT_EQ(SwappedRequestVector[130], SwappedHandler);
}

TEST_F(ExtensionRegistryTest, RefusesMissingProceduresAndCodesBeyondTheLimits) {
  // A missing swapped handler or minor opcode procedure refuses the registration as a whole; the
  // count checked below stays 0.
  EXPECT_EQ(RegisterExtension("X", 0, 0, Handler, nullptr, CloseDown, RequestMinorByte), nullptr);
  EXPECT_EQ(RegisterExtension("X", 0, 0, Handler, SwappedHandler, CloseDown, nullptr), nullptr);
  // The codes 64 to 127 leave room for 64 events, and 127 errors fill 128 to 254. One more of
  // either is refused.
  EXPECT_EQ(Register("TOO-MANY-EVENTS", 65, 0), nullptr);
  EXPECT_EQ(Register("TOO-MANY-ERRORS", 0, 128), nullptr);
  EXPECT_EQ(ExtensionCount, 0);
  ASSERT_NE(Register("ALL-EVENTS", 64, 127), nullptr);
  EXPECT_EQ(Register("ONE-MORE-EVENT", 1, 0), nullptr);
  EXPECT_EQ(Register("ONE-MORE-ERROR", 0, 1), nullptr);
  // With both ranges full, an extension that needs no codes still fits.
  EXPECT_NE(Register("NONE", 0, 0), nullptr);
}

TEST_F(ExtensionRegistryTest, MinorOpcodeComesFromTheExtensionOfTheRequest) {
  ExtensionRecord *e = RegisterExtension("DOUBLE", 0, 0, Handler, SwappedHandler, CloseDown, MinorTimesTwo);
  ASSERT_NE(e, nullptr);
  CapturingClient c;
  // 128 is the opcode of the first extension registered, so its procedure turns the data byte 21
  // into 42.
  c.SetRequest(128, 21, {});
  EXPECT_EQ(MinorOpcodeForError(&c.record), 42);
  c.SetRequest(129, 21, {});  // no such extension
  EXPECT_EQ(MinorOpcodeForError(&c.record), 0);
  // A core request has no minor opcode, whatever its data byte holds.
  c.SetRequest(OpInternAtom, 21, {});
  EXPECT_EQ(MinorOpcodeForError(&c.record), 0);
  EXPECT_EQ(RequestMinorByte(&c.record), 21);
}

TEST_F(ExtensionRegistryTest, ShutdownClosesLastFirstAndResetsTheBases) {
  Register("A", 1, 1);
  Register("B", 1, 1);
  ShutDownExtensions();
  EXPECT_EQ(closedDown, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(ExtensionCount, 0);
  // The opcode and both bases start over, so the same name gets the same numbers again.
  ExtensionRecord *again = Register("A", 1, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->majorOpcode, 128);
  EXPECT_EQ(again->firstEvent, 64);
  EXPECT_EQ(again->firstError, 128);
}

struct QueryResult {
  bool present;
  int major, event, error;
};

// An unknown name is no error: the handler returns 0 and the reply says absent. The four fields
// are single bytes, 8 to 11.
QueryResult Query(const char *name) {
  CapturingClient c;
  c.SetRequest(OpQueryExtension, 0, CountedString(name));
  EXPECT_EQ(HandleQueryExtension(&c.record), 0);
  EXPECT_EQ(c.output.size(), 32u);
  return {c.output[8] != 0, c.output[9], c.output[10], c.output[11]};
}

TEST_F(ExtensionRegistryTest, QueryExtensionByNameOrAliasButNotByPrefix) {
  // Takes opcode 128, so 129 in the answers proves that the search went past the first entry.
  Register("PLAIN", 0, 0);
  ExtensionRecord *shape = Register("SHAPE", 1, 2);
  ASSERT_TRUE(AddExtensionNameAlias("OLD-SHAPE", shape));
  QueryResult r = Query("SHAPE");
  EXPECT_TRUE(r.present);
  EXPECT_EQ(r.major, 129);
  EXPECT_EQ(r.event, 64);
  EXPECT_EQ(r.error, 128);
  QueryResult alias = Query("OLD-SHAPE");
  EXPECT_TRUE(alias.present);
  EXPECT_EQ(alias.major, 129);
  EXPECT_EQ(alias.event, 64);
  // Neither a shorter name, a longer one nor another case may match.
  QueryResult prefix = Query("SHAP");
  EXPECT_FALSE(prefix.present);
  EXPECT_EQ(prefix.major, 0);
  EXPECT_FALSE(Query("SHAPES").present);
  EXPECT_FALSE(Query("shape").present);
}

TEST_F(ExtensionRegistryTest, QueryExtensionLengthMustMatchTheName) {
  Register("SHAPE", 0, 0);
  CapturingClient c;
  // Two units are 8 bytes, the header and the name's length, with no room for the five letters.
  c.SetRequest(OpQueryExtension, 0, CountedString("SHAPE"), 2);
  EXPECT_EQ(HandleQueryExtension(&c.record), ErrorBadLength);
  // One unit is the header alone, too short even for the length field.
  c.SetRequest(OpQueryExtension, 0, {}, 1);
  EXPECT_EQ(HandleQueryExtension(&c.record), ErrorBadLength);
}

TEST_F(ExtensionRegistryTest, ListExtensionsWithNoneHasNoData) {
  CapturingClient c;
  c.SetRequest(OpListExtensions, 0, {});
  ASSERT_EQ(HandleListExtensions(&c.record), 0);
  ASSERT_EQ(c.output.size(), 32u);
  EXPECT_EQ(c.output[1], 0);
  EXPECT_EQ(c.OutputCard32(4), 0u);
}

TEST_F(ExtensionRegistryTest, ListExtensionsNamesEachThenItsAliasesLastFirst) {
  ExtensionRecord *a = Register("AB", 0, 0);
  Register("C", 0, 0);
  ASSERT_TRUE(AddExtensionNameAlias("X1", a));
  ASSERT_TRUE(AddExtensionNameAlias("Y", a));
  CapturingClient c;
  c.SetRequest(OpListExtensions, 0, {});
  ASSERT_EQ(HandleListExtensions(&c.record), 0);
  // Each name follows its length byte, 10 bytes in all. The literal is split after some escapes
  // because A, B and C are hex digits and would otherwise become part of the escape.
  const std::string data = "\x02"
                           "AB\x01Y\x02X1\x01"
                           "C";
  ASSERT_EQ(c.output.size(), 32 + data.size());
  // Byte 1 counts names, not extensions: two extensions and two aliases.
  EXPECT_EQ(c.output[1], 4);
  // The length is rounded up to whole words: (10 + 3) / 4 = 3.
  EXPECT_EQ(c.OutputCard32(4), (data.size() + 3) / 4);
  EXPECT_EQ(std::string(c.output.begin() + 32, c.output.end()), data);
  c.SetRequest(OpListExtensions, 0, {0, 0, 0, 0});
  EXPECT_EQ(HandleListExtensions(&c.record), ErrorBadLength);
}

TEST_F(ExtensionRegistryTest, NamedProceduresAreKeptPerScreenAndReplacedByName) {
  // The two screens need different indexes, since the procedures are kept apart by screen.
  ScreenRecord first{}, second{};
  first.index = 0;
  second.index = 1;
  GCRecord onFirst{}, onSecond{};
  onFirst.screen = &first;
  onSecond.screen = &second;
  ASSERT_TRUE(RegisterScreenNamedProc("proc", &first, NamedA));
  ASSERT_TRUE(RegisterScreenNamedProcFor("proc", &onSecond, NamedB));
  EXPECT_EQ(FindScreenNamedProc("proc", &onFirst), NamedA);
  EXPECT_EQ(FindScreenNamedProc("proc", &onSecond), NamedB);
  // The same name on the same screen takes the place of NamedA instead of adding a second entry.
  ASSERT_TRUE(RegisterScreenNamedProcFor("proc", &onFirst, NamedB));
  EXPECT_EQ(FindScreenNamedProc("proc", &onFirst), NamedB);
  EXPECT_EQ(FindScreenNamedProc("pro", &onFirst), nullptr);
  ShutDownExtensions();  // empties every screen's table
  EXPECT_EQ(FindScreenNamedProc("proc", &onFirst), nullptr);
}

}  // namespace
