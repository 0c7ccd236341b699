// The command line: option-file expansion, the argument parser and the
// settings it leaves for the later start-up steps to read.  Nothing here
// opens or draws anything; each option only records a value.
#pragma once
#include <cstdint>

// Where the program and its library live; both end in "/".
extern const char *ProgramDirectory;
extern const char *ConfigDirectory;

// The display number text after ":" ("0" unless given).
extern const char *DisplayName;

// Screen saver (milliseconds) and its preferences.
extern int32_t DefaultSaverTimeout;
extern int32_t DefaultSaverInterval;
extern int32_t DefaultSaverBlanking;
extern bool LogoScreenSaver;

// Windows and screens.
extern bool DisableBackingStore;
extern bool DisableSaveUnders;
constexpr int BackingStoreNotUseful = 0;
constexpr int BackingStoreWhenMapped = 1;
extern int DefaultBackingStore;
extern bool BugCompatibility;
extern int32_t DefaultVisualClass;  // -1: none asked for
extern int32_t MonitorResolution;   // dots per inch, 0: from the screen

// Connections and access.
extern bool AccessControlDisabled;
extern int AuditLevel;
extern int32_t ConnectionTimeout;  // milliseconds
extern bool AcceptPartialListen;
extern bool TerminateAtReset;
extern const char *AuthorizationFileName;  // -auth, null when not given

// Fonts and colours.
extern const char *DefaultFontPath;
extern const char *ColorDatabasePath;  // without ".txt"
extern const char *DefaultFontName;
extern const char *DefaultCursorFontName;
// Deferred glyph loading of the font library: 0 none, 1 16-bit fonts, 2 all.
extern int DeferGlyphsMode;

// Extensions: -tst keeps XTEST from being registered.
extern bool XTestDisabled;

// The "ttyxx" argument, remembered as given (null when none).
extern const char *StartupTtyName;

// Splices the words of every "-config FILE" into the argument list (in
// place; an option file may name further option files).
void ExpandConfigOptions(int *argc, char ***argv);
// Replaces argv[index] ("-config") and argv[index + 1] (the file name)
// with the words of that file; returns how many words it spliced in.
int ReadOptionFile(int *argc, char ***argv, int index);

// Reads the whole command line, then the configuration file, then starts
// the socket layer.
void ParseServerArguments(int argc, char **argv);
// The argument loop of ParseServerArguments alone: directories, then every
// argument, offered to the device options first.
void HandleServerOptions(int argc, char **argv);
// The usage text, on standard error.
void PrintUsage();
