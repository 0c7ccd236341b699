// The console login prompt of the rexec session starter.
#pragma once

// Asks at the console for a user name and a password (at most 20 characters
// each) into the two buffers.
void PromptConsoleLogin(char *name, char *password);
