// The rexec starter's state, for its file and its tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rexec_starter.h"

struct KitSocket;
struct KitLookup;

namespace rexec {

enum class State : uint8_t { Connect, WaitConnection, WaitAnswer, CopyOutput, Finished };

constexpr uint16_t RexecPort = 512;
constexpr size_t OutputPiece = 1024;
// Output of the remote command beyond this is read but not logged.
constexpr size_t LoggedOutputLimit = 64 * 1024;
constexpr int PortAttempts = 16;

struct Starter {
  State state = State::Connect;
  KitLookup *lookup = nullptr;
  uint32_t lookupDeadline = 0;
  KitSocket *socket = nullptr;
  uint32_t deadline = 0;
  uint16_t localPort = 0;
  char request[RexecRequestSize] = {};
  size_t requestLength = 0;
  size_t logged = 0;
  bool truncated = false;
};

Starter &TheStarter();
// Fills the request (an empty error-port field, the user, the password and
// the command, each ended by a zero byte); false when it does not fit.
bool BuildRexecRequest(const char *user, const char *password, const char *command);
// Back to the start, everything released (for tests).
void ResetStarter();
// Overwrites a secret so that it does not stay in memory.
void WipeSecret(void *memory, size_t length);

}  // namespace rexec
