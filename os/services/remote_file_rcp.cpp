// rcp through the daemon: receiving files into a target (rcp -t, rcp -d -t)
// and sending files or a directory's plain files (rcp -f), in pieces of
// the transfer buffer, one step per pass.
#include <cerrno>
#include <cstring>
#include <new>

#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/path_queries.h"
#include "socket_layer.h"

namespace rfd {

namespace {

constexpr size_t HeaderLimit = ReceiveBufferSize - 1;
// Pieces moved per pass, so that a transfer shares the loop with clients.
constexpr int PiecesPerPass = 4;

std::string NoSuchFile(const std::string &name) { return name + ": No such file or directory\n"; }

bool AllocateBuffer() {
  Session &d = TheSession();
  try {
    d.data.assign(TransferBufferSize, 0);
  } catch (const std::bad_alloc &) {
    Debug("RCPD: no memory\n");
    FailWith("Insufficient memory\n");
    return false;
  }
  d.buffered = d.sent = 0;
  return true;
}

void CloseFile() {
  Session &d = TheSession();
  if (d.file && std::fclose(d.file) != 0 && d.failure.empty())
    d.failure = BaseName(d.filePath) + ": Disk write error\n";
  d.file = nullptr;
}

// Only plain files (and the null device) are copied, or made where the path
// names nothing yet: the open of a pipe waits for its other end, and that of
// some devices for the device, with the whole server held up.
bool Copyable(const std::string &path) {
  const char *p = path.c_str();
  return !DosPathExists(p) || DosPathIsRegularFile(p) || DosPathIsNullDevice(p);
}

// A name from a file record: one plain name, nothing that leads elsewhere.
bool AcceptableName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < ' ' || c == 0x7f) return false;
  return true;
}

// "C" + four octal mode digits + blank + length + blank + name.
bool ParseHeader(const std::string &line, uint64_t &length, std::string &name, bool &tooLarge) {
  tooLarge = false;
  if (line.size() < 9 || line[0] != 'C' || line[5] != ' ') return false;
  for (int i = 1; i <= 4; i++)
    if (line[i] < '0' || line[i] > '7') return false;
  size_t at = 6;
  length = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    unsigned digit = unsigned(line[at++] - '0');
    if (length > (UINT64_MAX - digit) / 10) return false;
    length = length * 10 + digit;
  }
  if (at == 6 || at >= line.size() || line[at] != ' ') return false;
  name = line.substr(at + 1);
  tooLarge = length > LargestFileLength;
  return AcceptableName(name);
}

void TakeHeader() {
  Session &d = TheSession();
  std::string line(d.buffer, d.count);
  uint64_t length;
  std::string name;
  bool tooLarge;
  if (!ParseHeader(line, length, name, tooLarge)) return FailWith("Problem with file name\n");
  if (tooLarge) return FailWith(name + ": File too large\n");
  std::string path = d.targetIsDirectory ? d.target + "/" + name : d.target;
  if (!ResolvePath(path, d.filePath)) return FailWith("Problem with file name\n");
  Debug("RCPD: file = <%s>, flen = <%llu>\n", Printable(d.filePath).c_str(), (unsigned long long)length);
  if (Copyable(d.filePath)) d.file = DosOpenFile(d.filePath.c_str(), "wb");
  if (!d.file) {
    Debug("RCPD: cannot open file = <%s>\n", Printable(d.filePath).c_str());
    return FailWith(" Cannot open file for write\n");
  }
  if (!AllocateBuffer()) return;
  d.remaining = length;
  d.failure.clear();
  if (!SendOk()) return CloseConnection();
  EnterStep(Step::ReceiveFile);
}

// Writes what is buffered; after a failed write the rest of the file is
// still read, so that the peer hears the error in its place.
void WriteBuffered() {
  Session &d = TheSession();
  if (d.buffered == 0) return;
  if (d.failure.empty()) {
    Debug("RCPD: disk write = %zu bytes\n", d.buffered);
    bool written = std::fwrite(d.data.data(), 1, d.buffered, d.file) == d.buffered && std::fflush(d.file) == 0;
    if (!written) d.failure = BaseName(d.filePath) + ": Disk write error\n";
  }
  d.buffered = 0;
}

void FinishReceivedFile() {
  WriteBuffered();
  CloseFile();
  Debug("RCPD: last block, close file\n");
  WaitFor(0, Step::ReceiveEnd);
}

void ReceivePieces() {
  Session &d = TheSession();
  if (d.remaining == 0) return FinishReceivedFile();
  int ready = Readable(d.peer);
  if (ready < 0) {
    Debug("ERROR: select error on %d\n", d.peer);
    return CloseConnection();
  }
  for (int piece = 0; ready > 0 && piece < PiecesPerPass && d.remaining > 0; piece++) {
    if (d.buffered == TransferBufferSize) WriteBuffered();
    size_t room = TransferBufferSize - d.buffered;
    size_t want = d.remaining < room ? size_t(d.remaining) : room;
    long got = sockets::read(d.peer, d.data.data() + d.buffered, want);
    if (got == 0) return CloseConnection();  // the peer left in the middle of the file
    if (got < 0) break;
    d.lastActivity = CurrentMilliseconds();
    Debug("RCPD: read_s = %ld bytes\n", got);
    d.buffered += size_t(got);
    d.remaining -= uint64_t(got);
  }
  if (d.remaining == 0) FinishReceivedFile();
}

void EndReceivedFile() {
  Session &d = TheSession();
  Debug("RCPD: file end\n");
  d.data = {};
  // A file that could not be written whole is reported, never acknowledged.
  if (!d.failure.empty()) return FailWith(d.failure);
  if (!SendOk()) return CloseConnection();
  WaitFor('\n', Step::WFileLength, HeaderLimit, "file header");
}

// The next file to send, or SEND_STOP; a file that cannot be sent is
// reported and the next one follows.
void SendNextHeader() {
  Session &d = TheSession();
  while (!d.matches.empty()) {
    std::string path = d.matches.front();
    d.matches.erase(d.matches.begin());
    std::string name = BaseName(path);
    Debug("RCPD: open file = <%s>\n", Printable(path).c_str());
    if (!AcceptableName(name)) {
      SendErrorReply(Printable(name) + ": Problem with file name\n");
      continue;
    }
    if (!Copyable(path)) {
      SendErrorReply(name + ": not a regular file\n");
      continue;
    }
    d.file = DosOpenFile(path.c_str(), "rb");
    long length = d.file ? DosFileLength(d.file) : -1;
    if (!d.file || length < 0 || uint64_t(length) > LargestFileLength) {
      if (d.file) std::fclose(d.file);
      d.file = nullptr;
      SendErrorReply(length < 0 ? NoSuchFile(name) : name + ": File too large\n");
      continue;
    }
    d.filePath = path;
    d.remaining = uint64_t(length);
    d.buffered = d.sent = 0;
    d.failure.clear();
    std::string header = "C0755 " + std::to_string(length) + " " + name + "\n";
    Debug("RCPD: send file info = <%s>\n", Printable(header).c_str());
    if (!SendRaw(header.data(), header.size())) return CloseConnection();
    d.peerRefused = false;
    return WaitFor(0, Step::SendFile);
  }
  EnterStep(Step::SendStop);
}

// Fills the buffer from the file; a file that has shrunk is padded so
// that exactly the announced length goes out, and the error follows it.
void ReadPiece() {
  Session &d = TheSession();
  size_t want = d.remaining < TransferBufferSize ? size_t(d.remaining) : TransferBufferSize;
  size_t got = std::fread(d.data.data(), 1, want, d.file);
  if (got < want) {
    std::memset(d.data.data() + got, 0, want - got);
    if (d.failure.empty()) d.failure = BaseName(d.filePath) + ": Read error\n";
  }
  d.buffered = want;
  d.sent = 0;
  d.remaining -= want;
}

void FinishSentFile() {
  Session &d = TheSession();
  std::fclose(d.file);
  d.file = nullptr;
  bool ok = d.failure.empty() ? SendOk() : SendErrorReply(d.failure);
  if (!ok) return CloseConnection();
  WaitFor(0, Step::SendLength);
}

void SendPieces() {
  Session &d = TheSession();
  if (d.peerRefused) {
    // The receiver could not take this file: go on with the next.
    std::fclose(d.file);
    d.file = nullptr;
    return SendNextHeader();
  }
  int ready = Writable(d.peer);
  if (ready < 0) {
    Debug("ERROR: select error on %d\n", d.peer);
    return CloseConnection();
  }
  for (int piece = 0; ready > 0 && piece < PiecesPerPass; piece++) {
    if (d.sent == d.buffered) {
      if (d.remaining == 0) return FinishSentFile();
      ReadPiece();
    }
    Debug("RCPD: sending block = <%zu> bytes\n", d.buffered - d.sent);
    long put = sockets::write(d.peer, d.data.data() + d.sent, d.buffered - d.sent);
    if (put <= 0) break;
    Debug("RCPD: sent block = <%ld> bytes\n", put);
    d.sent += size_t(put);
    d.lastActivity = CurrentMilliseconds();
  }
  if (d.sent == d.buffered && d.remaining == 0) FinishSentFile();
}

}  // namespace

void StartReceive(const std::string &argument, bool directoryOnly) {
  Session &d = TheSession();
  if (argument.size() > PathLimit || !ResolvePath(argument, d.target)) return FailWith(NoSuchFile(argument));
  int kind = IsDirectoryPath(d.target);
  Debug("RCPD: isdir = <%s>\n", Printable(d.target).c_str());
  d.targetIsDirectory = kind == 0;
  bool fits = directoryOnly ? kind == 0 : kind == 0 || (kind != -1 && IsDirectoryPath(DirectoryPart(d.target)) == 0);
  if (!fits) return FailWith(NoSuchFile(argument));
  if (!SendOk()) return CloseConnection();
  WaitFor('\n', Step::WFileLength, HeaderLimit, "file header");
}

void StartSend(const std::string &source) {
  Session &d = TheSession();
  std::string path;
  d.matches.clear();
  if (source.size() <= PathLimit && ResolvePath(source, path)) {
    int kind = IsDirectoryPath(path);
    if (kind == 0) d.matches = Matches((path.back() == '/' ? path : path + "/") + "*", 0);
    else if (kind == -1) d.matches = Matches(path, 0);
    else if (kind == -2) d.matches = {path};
  }
  if (d.matches.empty()) {
    // Only the error: an empty file record would leave an empty file behind.
    Debug("RCPD: file or dir not found = <%s>\n", Printable(source).c_str());
    return FailWith(NoSuchFile(source));
  }
  if (!AllocateBuffer()) return;
  Debug("RCPD: nextfile = <%s>\n", Printable(d.matches.front()).c_str());
  WaitFor(0, Step::SendLength);
}

void StepTransfer() {
  Session &d = TheSession();
  switch (d.step) {
    case Step::WFileLength: return TakeHeader();
    case Step::ReceiveFile: return ReceivePieces();
    case Step::ReceiveEnd: return EndReceivedFile();
    case Step::SendLength: return SendNextHeader();
    case Step::SendFile: return SendPieces();
    default: return CloseConnection();  // SEND_STOP
  }
}

}  // namespace rfd
