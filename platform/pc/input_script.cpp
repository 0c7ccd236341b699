// The input script reader.  A FIFO is opened for reading and writing, so
// that it never reads as ended and its descriptor is ready exactly when
// lines arrive; a plain file is watched through inotify for the writes that
// make it grow.  Either descriptor is on the idle call's watch list, so a
// sleeping server wakes when the script grows.
#include "platform/pc/input_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/environment.h"
#include "platform/dos/idle.h"
#include "platform/pc/input_event_queue.h"
#include "platform/pc/emulated_keyboard.h"
#include "platform/pc/emulated_mouse.h"

namespace {

constexpr size_t LongestLine = 256;
// What is read ahead of the lines handled; the rest waits in the file.
constexpr size_t ReadAhead = 16384;
constexpr int LinesPerRun = 256;

struct Script {
  bool opened = false;
  int fd = -1;
  int notify = -1;  // inotify descriptor of a plain file, else -1
  std::string pending;  // read, not yet handled
  bool moreInFile = false;
  bool overlong = false;  // the line being read is too long; skipped at its end
  long lineNumber = 0;
  bool sleeping = false;
  uint32_t resumeAt = 0;
  bool waitsOnMotion = false;
} S;

void Open() {
  S.opened = true;
  const char *name = DosGetEnvironment("CORVANE_INPUT");
  if (!name) return;
  struct stat st;
  bool fifo = stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
  S.fd = open(name, (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (S.fd < 0) {
    std::fprintf(stderr, "Input script %s cannot be opened\n", name);
    return;
  }
  if (!fifo) {
    S.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (S.notify >= 0 && inotify_add_watch(S.notify, name, IN_MODIFY) < 0) {
      close(S.notify);
      S.notify = -1;
    }
  }
  DosWatchIdleDescriptor(S.notify >= 0 ? S.notify : S.fd, POLLIN);
}

void DrainNotifications() {
  char events[4096];
  while (S.notify >= 0 && read(S.notify, events, sizeof events) > 0) {
  }
}

void ReadAvailable() {
  DrainNotifications();
  char chunk[4096];
  S.moreInFile = false;
  while (S.pending.size() < ReadAhead) {
    ssize_t n = read(S.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    S.pending.append(chunk, size_t(n));
  }
  S.moreInFile = true;
}

void Report() { std::fprintf(stderr, "Input script line %ld not understood, skipped\n", S.lineNumber); }

// The numbers after the word, each a whole token within its limits.
bool Numbers(const std::vector<std::string> &words, int base, long low, long high, long *values) {
  for (size_t i = 1; i < words.size(); i++) {
    char *end;
    errno = 0;
    values[i - 1] = std::strtol(words[i].c_str(), &end, base);
    if (errno || *end || end == words[i].c_str() || values[i - 1] < low || values[i - 1] > high) return false;
  }
  return true;
}

std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos && line[at] != '#') {
    size_t end = line.find_first_of(" \t\r#", at);
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

enum class Step { Done, Wait, Bad };

// Carries out one line, or leaves it to wait for the events before it.
Step Handle(const std::string &line) {
  std::vector<std::string> w = Words(line);
  if (w.empty()) return Step::Done;
  long v[2];
  const std::string &what = w[0];
  bool keyOrButtons = what == "scan" || what == "buttons";
  if (keyOrButtons && (PcMouseMotionPending() || DosEventQueueFull())) {
    S.waitsOnMotion = PcMouseMotionPending();
    return Step::Wait;
  }
  if (what == "move" && (DosEventQueueCount() > 0 || PcMouseMotionPending())) {
    S.waitsOnMotion = PcMouseMotionPending();
    return Step::Wait;
  }
  if (what == "scan" && w.size() == 2 && Numbers(w, 16, 0, 0xFF, v)) {
    PcKeyboardSend(uint8_t(v[0]));
  } else if (what == "buttons" && w.size() == 2 && Numbers(w, 10, 0, 7, v)) {
    PcMouseButtons(int(v[0]));
  } else if (what == "move" && w.size() == 3 && Numbers(w, 10, -32767, 32767, v)) {
    PcMouseMove(int(v[0]), int(v[1]));
  } else if (what == "sleep" && w.size() == 2 && Numbers(w, 10, 0, 3600000, v)) {
    S.sleeping = true;
    S.resumeAt = CurrentMilliseconds() + uint32_t(v[0]);
  } else {
    return Step::Bad;
  }
  return Step::Done;
}

bool Sleeping() {
  if (S.sleeping && int32_t(CurrentMilliseconds() - S.resumeAt) < 0) return true;
  S.sleeping = false;
  return false;
}

// The next whole line, skipping an overlong one with its report; false
// when none is there yet.
bool PeekLine(std::string *line, size_t *length) {
  for (;;) {
    size_t end = S.pending.find('\n');
    if (end == std::string::npos) {
      if (S.pending.size() > LongestLine) {
        S.overlong = true;
        S.pending.clear();
      }
      return false;
    }
    if (S.overlong || end > LongestLine) {
      S.overlong = false;
      S.lineNumber++;
      Report();
      S.pending.erase(0, end + 1);
      continue;
    }
    *line = S.pending.substr(0, end);
    *length = end + 1;
    return true;
  }
}

}  // namespace

void RunInputScript() {
  if (!S.opened) Open();
  if (S.fd < 0) return;
  S.waitsOnMotion = false;
  ReadAvailable();
  std::string line;
  size_t length;
  for (int n = 0; n < LinesPerRun && !Sleeping() && PeekLine(&line, &length); n++) {
    Step step = Handle(line);
    if (step == Step::Wait) return;
    S.lineNumber++;
    S.pending.erase(0, length);
    if (step == Step::Bad) Report();
  }
}

int InputScriptNextIn() {
  if (S.fd < 0) return -1;
  if (S.sleeping) {
    int32_t left = int32_t(S.resumeAt - CurrentMilliseconds());
    return left > 0 ? left : 0;
  }
  if (S.moreInFile || S.pending.find('\n') != std::string::npos) return S.waitsOnMotion ? BiosTickMilliseconds : 0;
  return -1;
}

void ResetInputScript() {
  if (S.notify >= 0) {
    DosUnwatchIdleDescriptor(S.notify);
    close(S.notify);
  }
  if (S.fd >= 0) {
    DosUnwatchIdleDescriptor(S.fd);
    close(S.fd);
  }
  S = Script{};
}
