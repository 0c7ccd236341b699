// Finding and opening corvane.cfg (the -tesyconfig file, else the library
// directory's, else the program directory's) and sending the diagnostics
// to corvane.log from then on.
#include <cstdio>

#include "config_reader.h"
#include "device_options.h"
#include "diagnostics.h"
#include "options.h"
#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "platform/dos/path_queries.h"
#include "platform/dos/redirect.h"

// Builds directory + name into the reader's path; false when it does not fit.
static bool BuildConfigPath(ConfigReader &r, const char *directory) {
  int n = std::snprintf(r.path, sizeof r.path, "%scorvane.cfg", directory ? directory : "");
  return n >= 0 && n < static_cast<int>(sizeof r.path);
}

// Only a regular file is read: a pipe would hold the start-up at its opening
// and a device such as /dev/zero would be read for ever.
static std::FILE *OpenRegularFile(const char *path) {
  return DosPathIsRegularFile(path) ? DosOpenFile(path, "r") : nullptr;
}

static void FindConfigFile(ConfigReader &r) {
  if (ConfigFilePath[0] != '\0') {
    std::snprintf(r.path, sizeof r.path, "%s", ConfigFilePath);
    r.file = OpenRegularFile(r.path);
    if (!r.file) FatalServerError("Cannot read file \"%s\" specified by the -tesyconfig flag\n", r.path);
  } else if (DosGetEnvironment("CORVANE")) {
    if (BuildConfigPath(r, ConfigDirectory)) r.file = OpenRegularFile(r.path);
    if (!r.file) FatalServerError("Cannot read file \"%s\" specified by CORVANE variable\n", r.path);
  } else {
    if (BuildConfigPath(r, ProgramDirectory)) r.file = OpenRegularFile(r.path);
    if (!r.file) FatalServerError("No config file found!\n");
  }
}

static void RedirectToLog() {
  char logPath[ConfigPathSize + 16];
  int n = std::snprintf(logPath, sizeof logPath, "%scorvane.log", ConfigDirectory ? ConfigDirectory : "");
  // A directory too long for the log's name leaves the log on the null
  // device, and so does a log that is there as something other than a
  // regular file (a pipe would hold the start-up until a reader came).
  bool usable = n >= 0 && n < static_cast<int>(sizeof logPath) &&
                (!DosPathExists(logPath) || DosPathIsRegularFile(logPath));
  DosRedirectDiagnostics(usable ? logPath : "nul");
}

void OpenConfigFile(ConfigReader *reader) {
  if (!reader->file) FindConfigFile(*reader);
  RedirectToLog();
  if (VerbosityLevel != 0) {
    PrintError("CORVANE Config: %s\n", reader->path);
    PrintError("%s stands for supplied, %s stands for probed/default values\n", "(**)", "(--)");
  }
}
