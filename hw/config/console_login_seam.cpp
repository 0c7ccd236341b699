// The console login prompt that -rexec runs.
#include "console_login.h"

// SEAM: console login prompt (leaves both buffers empty); the rexec session starter of os/services replaces it.
void PromptConsoleLogin(char *name, char *password) {
  name[0] = '\0';
  password[0] = '\0';
}
