// The console login prompt of -rexec: a user name and a password typed
// without echo (the password shown as "*"), with backspace, at most 20
// printable characters each.
#include "console_login.h"

#include <cstdio>

#include "platform/dos/console.h"

namespace {

constexpr int FieldLimit = 20;
constexpr int Backspace = 8;
constexpr int Delete = 0x7f;  // what a terminal's backspace key sends
constexpr int Enter = 13;
constexpr int LineFeed = 10;  // Enter through a terminal or a file

void Say(const char *text, size_t length) { DosConsoleWrite(text, length); }

void ReadField(char *field, bool secret) {
  int typed = 0;
  for (;;) {
    int key = DosConsoleReadKey();
    if (key < 0) break;  // the console has no more input
    if (key == Backspace || key == Delete) {
      if (typed > 0) {
        typed--;
        Say("\b \b", 3);
      }
    } else if (key == Enter || key == LineFeed) {
      if (typed > 0 || secret) break;
      Say("\a", 1);
    } else if (key >= ' ' && key < Delete && typed < FieldLimit) {
      // Only printable characters enter a field: control bytes could
      // change what the host reads from the request.
      field[typed++] = static_cast<char>(key);
      Say(secret ? "*" : &field[typed - 1], 1);
    }
  }
  field[typed] = '\0';
}

}  // namespace

void PromptConsoleLogin(char *name, char *password) {
  Say("\nlogin:    ", 11);
  std::fflush(stdout);
  ReadField(name, false);
  Say("\nPassword: ", 11);
  std::fflush(stdout);
  ReadField(password, true);
}
