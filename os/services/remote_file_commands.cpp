// The daemon's commands other than rcp and ls: the dispatch on the
// command's first word, pwd, cd, rm, mv, and lp through the BIOS printer
// service.
#include <cstring>

#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/dpmi.h"
#include "platform/dos/files.h"
#include "platform/pc/printer_port.h"
#include "socket_layer.h"

namespace rfd {

namespace {

// The command's words after its first.
std::vector<std::string> Arguments(const std::string &command) {
  std::vector<std::string> words;
  size_t at = command.find(' ');
  while (at != std::string::npos) {
    size_t start = command.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    at = command.find(' ', start);
    words.push_back(command.substr(start, at == std::string::npos ? std::string::npos : at - start));
  }
  return words;
}

// Whether the command is `word` alone or `word` and its arguments.
bool Is(const std::string &command, const char *word) {
  size_t n = std::strlen(word);
  return command.compare(0, n, word) == 0 && (command.size() == n || command[n] == ' ');
}

std::string NoSuchFile(const std::string &name) { return name + ": No such file or directory\n"; }

void Pwd() {
  std::string text = WorkingDirectory();
  Debug("RCPD: pwd <%s>\n", Printable(text).c_str());
  text += "\n";
  SendRaw(text.c_str(), text.size() + 1);
  CloseConnection();
}

void Cd(const std::vector<std::string> &args) {
  std::string where = args.empty() ? "" : args[0];
  Debug("RCPD: cd <%s>\n", Printable(where).c_str());
  if (!args.empty() && ChangeDirectory(where)) SendOk();
  else SendToErrorChannel(NoSuchFile(where));
  CloseConnection();
}

void Rm(const std::vector<std::string> &args) {
  std::string name = args.empty() ? "" : args[0];
  Debug("RCPD: rm <%s>\n", Printable(name).c_str());
  std::string path;
  if (!args.empty() && ResolvePath(name, path) && DosRemoveFile(path.c_str()) == 0) SendOk();
  else SendToErrorChannel(NoSuchFile(name));
  CloseConnection();
}

int Rename(const std::string &from, const std::string &to) {
  // DOS renames stay on one drive.
  if (from.compare(0, 2, to, 0, 2) != 0) return DosErrorNotSameDevice;
  return DosRenameFile(from.c_str(), to.c_str());
}

void Mv(const std::vector<std::string> &args) {
  if (args.size() < 2) {
    SendToErrorChannel("mv: missing file argument\n");
    return CloseConnection();
  }
  std::string from, to;
  bool named = ResolvePath(args[0], from) && ResolvePath(args[1], to);
  // Into a directory, the file keeps its own name.
  if (named && IsDirectoryPath(to) == 0) named = ResolvePath(to + "/" + BaseName(from), to);
  Debug("RCPD: mv <%s> <%s>\n", Printable(from).c_str(), Printable(to).c_str());
  int error = named ? Rename(from, to) : DosErrorPathNotFound;
  if (error == 0) {
    SendOk();
    return CloseConnection();
  }
  Debug("ERROR: mv <%s> <%s> %d\n", Printable(from).c_str(), Printable(to).c_str(), error);
  if (error == DosErrorNotSameDevice)
    SendToErrorChannel("mv: cannot move file across file system\n");
  else if (error == DosErrorFileNotFound || error == DosErrorPathNotFound || error == DosErrorAccessDenied)
    SendToErrorChannel("mv: cannot rename " + args[0] + "\nmv: No such file or directory\n");
  else
    SendToErrorChannel("mv: cannot access " + args[0] + "\n");
  CloseConnection();
}

void NotFound(const std::string &command) {
  Session &d = TheSession();
  if (d.errorChannel >= 0) SendToErrorChannel(command + ": Command not found\n");
  CloseConnection();
}

uint8_t PrinterCall(int function, uint8_t byte) {
  RealModeRegisters regs{};
  regs.eax = uint32_t(function) << 8 | byte;
  regs.edx = uint32_t(TheSession().printerPort);
  if (!SimulateRealModeInterrupt(PrinterInterrupt, regs)) return 0;
  return static_cast<uint8_t>(regs.eax >> 8);
}

uint8_t PrinterStatus() { return PrinterCall(2, 0); }
void PrintByte(uint8_t byte) { PrinterCall(0, byte); }

void ReadForPrinter() {
  Session &d = TheSession();
  long got = sockets::read(d.peer, d.print.data(), PrintReadSize);
  if (got == 0 || (got < 0 && Readable(d.peer) < 0)) return CloseConnection();
  if (got < 0) return;
  Debug("RCPD: read = %ld bytes\n", got);
  d.printCount = static_cast<size_t>(got);
  d.printed = 0;
  EnterStep(Step::LpPrint);
}

void PrintBytes() {
  Session &d = TheSession();
  while ((d.printed < d.printCount || d.lineFeedPending) && PrinterStatus() == PrinterReady) {
    uint8_t byte = d.print[d.printed];
    if (d.lineFeedPending) {
      PrintByte('\n');
      d.lineFeedPending = false;
    } else if (d.translateNewlines && byte == '\n') {
      PrintByte('\r');
      d.lineFeedPending = true;
      d.printed++;
    } else {
      PrintByte(byte);
      d.printed++;
    }
  }
  if (d.printed == d.printCount && !d.lineFeedPending) EnterStep(Step::LpGet);
}

}  // namespace

void DispatchCommand() {
  Session &d = TheSession();
  std::string command = d.command;
  std::vector<std::string> args = Arguments(command);
  if (Is(command, "rcp")) {
    if (command.compare(0, 10, "rcp -d -t ") == 0) return StartReceive(command.substr(10), true);
    if (command.compare(0, 7, "rcp -t ") == 0) return StartReceive(command.substr(7), false);
    if (command.compare(0, 7, "rcp -f ") == 0) return StartSend(command.substr(7));
    return FailWith("rcp: only -t, -d -t and -f are served\n");
  }
  if (Is(command, "ls")) return StartListing();
  if (Is(command, "pwd")) return Pwd();
  if (Is(command, "cd")) return Cd(args);
  if (Is(command, "rm")) return Rm(args);
  if (Is(command, "mv")) return Mv(args);
  if (Is(command, "lp")) return StartPrinting(command);
  NotFound(command);
}

bool PrinterTaken(const Session &waiting) {
  for (const Session &s : TheDaemon().sessions)
    if (&s != &waiting && s.connection == Connection::Connected && s.printerPort == waiting.printerPort &&
        (s.step == Step::LpGet || s.step == Step::LpPrint))
      return true;
  return false;
}

void StartPrinting(const std::string &command) {
  Session &d = TheSession();
  d.printerPort = 0;
  d.translateNewlines = false;
  for (const std::string &option : Arguments(command)) {
    if (option == "-2") d.printerPort = 1;
    if (option == "-n") d.translateNewlines = true;
  }
  // One job at a time a port, or two peers' bytes would mix on the paper.
  if (PrinterTaken(d)) return EnterStep(Step::LpStart);
  d.print.assign(PrintBufferSize, 0);
  d.lineFeedPending = false;
  EnterStep(Step::LpGet);
}

void StepPrinting() {
  switch (TheSession().step) {
    case Step::LpGet: return ReadForPrinter();
    case Step::LpPrint: return PrintBytes();
    default: return StartPrinting(TheSession().command);
  }
}

}  // namespace rfd
