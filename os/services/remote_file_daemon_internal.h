// What the remote-file daemon's files share: its state in one record (the
// listener and users, and one session per connection), the replies, the path and users helpers, and the command and listing states.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "remote_file_daemon.h"

namespace rfd {

enum class Connection : uint8_t { InitShop, WaitConn, Connected, CloseConn, Disabled };

enum class Step : uint8_t {
  WChar, WPort, WMyUser, WHisUser, WCmd, WFileLength, ReceiveFile, ReceiveEnd, SendLength, SendFile,
  SendStop, LsStart, LsExec, LsPrepare, LsSendRows, LsTrail, LsStop, LsFail, LpStart, LpGet, LpPrint,
  SendLength0, SendFile0, NotInitialized, ConnectBack,
};

constexpr size_t ReceiveBufferSize = 512;
constexpr size_t UserNameLimit = 16;
constexpr size_t CommandLimit = 255;
constexpr size_t PathLimit = 80;
constexpr size_t TransferBufferSize = 16384;
constexpr size_t PrintBufferSize = 2048;
constexpr size_t PrintReadSize = 512;
constexpr uint32_t IdleLimitMilliseconds = 5 * 60 * 1000;
constexpr uint16_t ShellPort = 514;
constexpr uint16_t FirstReservedPort = 512;
constexpr uint16_t LastReservedPort = 1023;
constexpr uint64_t LargestFileLength = 0xFFFFFFFFu;

// One directory-listing entry.
struct ListEntry {
  uint32_t attributes;
  uint32_t size;
  int64_t modified;
  std::string shown;   // the name as printed
};

struct Listing {
  uint16_t options = 0;
  std::vector<std::string> files;        // file arguments, as typed
  std::vector<std::string> directories;  // directory arguments, as typed
  bool listingFiles = false;             // the current listing is the file list
  std::string current;                   // the directory being listed
  std::vector<ListEntry> entries;
  std::string line;                      // text waiting to be sent
  std::vector<std::string> rows;
  size_t nextRow = 0;
  int headerMode = 0;
  int currentYear = 0;
  size_t nameWidth = 0, sizeWidth = 0;
  bool single = false;  // one directory and no file arguments
};

// One peer's connection with its own protocol state; a free slot is in
// WAITCONN.
struct Session {
  Connection connection = Connection::WaitConn;
  Step step = Step::NotInitialized;
  Step afterWait = Step::NotInitialized;
  uint8_t waitByte = 0;
  size_t fieldLimit = 0;
  const char *fieldName = "";
  int peer = -1, errorChannel = -1;
  char buffer[ReceiveBufferSize + 1] = {};
  size_t count = 0;
  char myUser[UserNameLimit + 1] = {};
  char hisUser[UserNameLimit + 1] = {};
  char command[CommandLimit + 1] = {};
  uint32_t peerAddress = 0;  // network order
  uint16_t peerPort = 0;
  uint16_t errorPort = 0;
  uint32_t connectDeadline = 0;
  uint32_t lastActivity = 0;
  uint32_t serial = 0;  // the order in which the peers came
  uint32_t acceptedAt = 0;
  // Transfers.
  std::string target;        // the resolved target or source
  bool targetIsDirectory = false;
  std::FILE *file = nullptr;
  std::string filePath;      // the file being received
  uint64_t remaining = 0;
  std::vector<uint8_t> data;
  size_t buffered = 0, sent = 0;
  bool peerRefused = false;  // the receiver answered 0x01 and a text
  std::string failure;       // the error reply owed instead of OK
  std::vector<std::string> matches;  // files still to send
  // lp
  std::vector<uint8_t> print;
  size_t printed = 0, printCount = 0;
  int printerPort = 0;
  bool translateNewlines = false, lineFeedPending = false;
  Listing ls;
};

// Peers served at once.  A peer that sends nothing holds its slot only
// until another peer needs it, and each times out on its own.
constexpr int SessionLimit = 4;
// A peer still before its command gives way to a newcomer only once it has
// been connected this long: one that has just sent its command (still
// waiting in the connection) is served, and the newcomer waits its turn.
constexpr uint32_t HandshakeGraceMilliseconds = 1000;

struct Daemon {
  Connection connection = Connection::InitShop;  // the listener: INITSHOP, WAITCONN or DISABLED
  int listener = -1;
  std::vector<std::string> users;
  bool everyoneAllowed = false;
  Session sessions[SessionLimit];
  int current = 0;  // the session being stepped
  uint32_t peersTaken = 0;
};

Daemon &TheDaemon();
Session &TheSession();
int OpenSessions();
// Back to the start: every socket and file closed (for tests and when the
// listener fails).
void ResetDaemon();

// Debug output (bit 9 of -net_debug) and state changes (bit 10).
bool Debugging();
void Debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void EnterStep(Step step);
// Collect bytes up to `byte` (at most `limit` of them) before `next`.
void WaitFor(uint8_t byte, Step next, size_t limit = ReceiveBufferSize, const char *field = "");
// Peer text made safe for the log: unprintable bytes become "?".
std::string Printable(const std::string &text);

// Replies on the main connection: OK (a zero byte), raw bytes, the error
// reply (0x01 and text).  Errors meant for the error channel go there when
// there is one, else as an error reply on the main connection.
bool SendOk();
bool SendRaw(const void *data, size_t length);
bool SendErrorReply(const std::string &text);
void SendToErrorChannel(const std::string &text);
// Sends, then closes the connection.
void FailWith(const std::string &text);
void CloseConnection();
// Poll one descriptor: 1 ready, 0 not, -1 failed (the peer is gone).
int Readable(int descriptor);
int Writable(int descriptor);

// The users file.
bool ReadUsersFile();
bool HostIsListed();
bool UserIsEnabled();

// Paths: the daemon's own drive and working directories.
void ResetWorkingDirectories();
// A peer's path to "x:/a/b" on the daemon's drives; false when it is too
// long or on a drive that does not exist.
bool ResolvePath(const std::string &text, std::string &resolved);
std::string WorkingDirectory();
int CurrentDrive();
void SetCurrentDrive(int drive);
// cd: false when the directory does not exist.
bool ChangeDirectory(const std::string &text);
// 0 a directory, -1 a pattern, -2 something else, -3 nothing.
int IsDirectoryPath(const std::string &resolved);
// The entries a pattern matches (plain files, and the hidden, system or
// directory entries whose bits are given), as the pattern's directory part followed by
// the entry name.
std::vector<std::string> Matches(const std::string &resolvedPattern, uint8_t attributes);
std::string BaseName(const std::string &path);
std::string DirectoryPart(const std::string &path);  // with its "/", or ""

// The commands.
void DispatchCommand();
void StartReceive(const std::string &arguments, bool directoryOnly);
void StartSend(const std::string &source);
void StepTransfer();
void StartListing();
void StepListing();
void StartPrinting(const std::string &arguments);
void StepPrinting();
// Another session prints on the port this one waits for.
bool PrinterTaken(const Session &waiting);

}  // namespace rfd
