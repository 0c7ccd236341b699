// The core's fonts in a test: ServerClient and one client with their
// resource tables, atoms, the element types, and the test fonts' directory
// with built-ins as the (default) path; helpers that run the font requests
// through their handlers and read the replies.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client.h"
#include "core/request_capture.h"
#include "core/test_fonts.h"
#include "dispatch.h"
#include "fonts.h"
#include "options.h"
#include "resource.h"
#include "x_protocol.h"

namespace font_bench {

// Each name follows one length byte, so "ab" and "c" become 2 a b 1 c. A single byte limits a name
// to 255 characters.
inline std::string Counted(const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) {
    s += char(n.size());
    s += n;
  }
  return s;
}

// Both numbers are written low byte first: 0x0102 becomes 02 01. The tail follows without padding.
inline std::vector<uint8_t> Card16Then(uint16_t a, uint16_t b, const std::string &tail) {
  std::vector<uint8_t> body = {uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
  for (char c : tail) body.push_back(uint8_t(c));
  return body;
}

// Replaces the server's global client table, ServerClient and default font path with its own for
// one test, and restores them afterwards.
class FontBench : public ::testing::Test {
 protected:
  test_fonts::Directory dir;
  ClientRecord server{};
  ClientRecord *table[MaxClients]{};
  CapturingClient client;
  ClientRecord **savedTable = nullptr;
  ClientRecord *savedServer = nullptr;
  int32_t savedEnd = 0;
  const char *savedDefaultPath = nullptr;
  // DefaultFontPath points into this string, so it has to stay unchanged while the path is in use.
  std::string defaultPath;

  void SetUp() override {
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    savedDefaultPath = DefaultFontPath;
    ClientTable = table;
    ServerClient = &server;
    table[0] = &server;
    // Index 1 and the id base belong together: the client part of an id names the slot in the
    // table.
    client.record.index = 1;
    client.record.idBase = 1u << ClientIdShift;
    table[1] = &client.record;
    // One past the last slot in use: the server is at 0 and the client at 1.
    ClientTableEnd = 2;
    ASSERT_TRUE(InitClientResourceTable(&server));
    ASSERT_TRUE(InitClientResourceTable(&client.record));
    SetUpAtoms();
    SetUpFonts();
    defaultPath = dir.path + ",built-ins";
    DefaultFontPath = defaultPath.c_str();
    ASSERT_EQ(UseDefaultFontPath(DefaultFontPath), 0);
  }
  void TearDown() override {
    // Runs while the global table still points at this test's clients; once it is restored, their
    // resources could not be found through it.
    ReleaseAllResources();
    ResetFontPathTypes();
    ResetAtoms();
    DefaultFontPath = savedDefaultPath;
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
  }

  uint32_t Id(uint32_t n) const { return client.record.idBase | n; }

  // With -1 the request's length follows from the body. Another value states a length that need
  // not fit, for tests of the length checks.
  int Request(RequestHandler handler, uint8_t opcode, uint8_t data, const std::vector<uint8_t> &body, int units = -1) {
    client.SetRequest(opcode, data, body, units);
    return handler(&client.record);
  }
  std::vector<std::string> Path() {
    EXPECT_EQ(Request(HandleGetFontPath, OpGetFontPath, 0, {}), 0);
    return ReplyNames();
  }
  // The counted names after a reply's 32 bytes; their count at byte 8.
  std::vector<std::string> ReplyNames() {
    std::vector<std::string> names;
    // A first byte of 1 marks a reply. An error or a short output gives an empty list instead of
    // reading past the end.
    if (client.output.size() < 32 || client.output[0] != 1) return names;
    const int count = client.OutputCard16(8);
    // The reply's length has to agree with the bytes: 10 bytes of names make 42, padded to 44,
    // which is 32 + 4 * 3.
    EXPECT_EQ(Padded(client.output.size()), 32 + 4 * size_t(client.OutputCard32(4)));
    size_t at = 32;
    for (int i = 0; i < count; i++) {
      const size_t length = client.output[at];
      names.emplace_back(reinterpret_cast<const char *>(&client.output[at + 1]), length);
      at += 1 + length;
    }
    return names;
  }
  // The output buffers pad each write; the capture here does not.
  static size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }
  int SetPath(const std::vector<std::string> &names) {
    return Request(HandleSetFontPath, OpSetFontPath, 0, Card16Then(uint16_t(names.size()), 0, Counted(names)));
  }
  // OpenFont: the handler's result, then any error packet it sent.
  int Open(uint32_t id, const std::string &name, int *packetError = nullptr) {
    // Eight bytes hold the id, the name's length and two unused bytes that stay zero; the name
    // follows.
    std::vector<uint8_t> body(8);
    std::memcpy(body.data(), &id, 4);
    const uint16_t length = uint16_t(name.size());
    std::memcpy(body.data() + 4, &length, 2);
    body.insert(body.end(), name.begin(), name.end());
    int result = Request(HandleOpenFont, OpOpenFont, 0, body);
    // A packet starting with 0 is an error and carries its code in byte 1. The value is 0 when
    // none was sent.
    if (packetError) *packetError = !client.output.empty() && client.output[0] == 0 ? client.output[1] : 0;
    return result;
  }
  FontRecord *FontOf(uint32_t id) { return static_cast<FontRecord *>(FindResourceByType(id, ResourceTypeFont)); }
  std::vector<std::string> List(const std::string &pattern, int maximum) {
    EXPECT_EQ(Request(HandleListFonts, OpListFonts, 0, Card16Then(uint16_t(maximum), uint16_t(pattern.size()), pattern)), 0);
    return ReplyNames();
  }
  // The ListFontsWithInfo replies: (name, font ascent), up to the final one.
  std::vector<std::pair<std::string, int>> InfoReplies(int *finals) {
    std::vector<std::pair<std::string, int>> fonts;
    *finals = 0;
    // Every reply has a fixed part of 60 bytes, so the loop ends when fewer remain.
    for (size_t at = 0; at + 60 <= client.output.size();) {
      const size_t nameLength = client.output[at + 1];
      const uint32_t words = client.OutputCard32(at + 4);
      // A name length of 0 marks the final reply. It has 7 words after the first 32 bytes: 32 + 28
      // = 60.
      if (nameLength == 0) {
        EXPECT_EQ(words, 7u);
        ++*finals;
        at += 60;
        continue;
      }
      // The properties, 8 bytes each, stand between the fixed part and the name, so their count is
      // needed to find it.
      const int properties = client.OutputCard16(at + 46);
      fonts.emplace_back(std::string(reinterpret_cast<const char *>(&client.output[at + 60 + 8 * properties]), nameLength),
                         Out16(at + 52));
      // Steps over the bytes as captured, without padding: two properties and a name of five
      // letters take 60 + 16 + 5 = 81.
      at += 60 + 8 * size_t(properties) + nameLength;
    }
    return fonts;
  }
  // Reads the field as signed, so 0xFFFF gives -1.
  int16_t Out16(size_t at) const { return int16_t(client.OutputCard16(at)); }
};

}  // namespace font_bench
