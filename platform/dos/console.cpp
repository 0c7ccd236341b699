// The console over the terminal: copies of standard input and output taken
// before the program starts, raw key reads (no echo, no line editing) when
// the input is a terminal, plain reads when it is a pipe or file.  The
// environment variable CORVANE_CONSOLE_INPUT may name a file to read the
// keys from instead, so that tests can type at the login prompt.
#include "platform/dos/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/dos/environment.h"

namespace {

struct Console {
  int input = -1;
  int output = -1;
  Console() {
    if (const char *keys = DosGetEnvironment("CORVANE_CONSOLE_INPUT")) {
      input = open(keys, O_RDONLY | O_CLOEXEC);
      if (input >= 0 && input < 3) {
        int moved = fcntl(input, F_DUPFD_CLOEXEC, 3);
        close(input);
        input = moved;
      }
    } else {
      input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    }
    output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  }
};

Console &TheConsole() {
  static Console console;
  return console;
}

// Taken at start-up, before the configuration reader closes the originals.
[[maybe_unused]] const Console &ConsoleAtStartup = TheConsole();

// Terminal input without echo or line editing while `RawInput` lives.
class RawInput {
 public:
  explicit RawInput(int fd) : fd_(fd), raw_(isatty(fd) && tcgetattr(fd, &saved_) == 0) {
    if (!raw_) return;
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawInput() {
    if (raw_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawInput(const RawInput &) = delete;
  RawInput &operator=(const RawInput &) = delete;

 private:
  int fd_;
  struct termios saved_ {};
  bool raw_;
};

}  // namespace

void DosConsoleWrite(const char *text, size_t length) {
  int fd = TheConsole().output;
  while (fd >= 0 && length > 0) {
    ssize_t put = write(fd, text, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    length -= static_cast<size_t>(put);
  }
}

void DosConsolePrint(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) DosConsoleWrite(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

bool DosConsoleKeyReady() {
  int fd = TheConsole().input;
  if (fd < 0) return false;
  RawInput raw(fd);
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int DosConsoleReadKey() {
  int fd = TheConsole().input;
  if (fd < 0) return -1;
  RawInput raw(fd);
  unsigned char key;
  for (;;) {
    ssize_t got = read(fd, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

int DosConsoleInputDescriptor() { return TheConsole().input; }
