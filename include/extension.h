// The extension registry: each protocol extension registers once per
// generation and gets its major opcode (128 + registration index), a block of
// event codes and a block of error codes; its handlers go into the request
// vectors.  Also the per-screen table of named procedures.
#pragma once
#include <cstdint>

#include "x_protocol.h"  // FirstExtensionOpcode, FirstExtensionEvent, FirstExtensionError

struct ClientRecord;
struct GCRecord;
struct ScreenRecord;
struct ExtensionRecord;

using ExtensionRequestProc = int (*)(ClientRecord *client);
using ExtensionCloseDownProc = void (*)(ExtensionRecord *extension);
using MinorOpcodeProc = uint16_t (*)(ClientRecord *client);
using ScreenNamedProc = void (*)();

struct ExtensionRecord {
  int32_t index;
  ExtensionCloseDownProc closeDown;
  char *name;
  int32_t majorOpcode;
  int32_t firstEvent, endEvent;  // both 0 when the extension has no events
  int32_t firstError, endError;  // likewise for errors
  int32_t aliasCount;
  char **aliases;
  void *extensionPrivate;
  MinorOpcodeProc minorOpcode;
};

extern ExtensionRecord **Extensions;
extern int32_t ExtensionCount;
extern int32_t NextFreeEventCode;
extern int32_t NextFreeErrorCode;

ExtensionRecord *RegisterExtension(const char *name, int eventCount, int errorCount,
                                   ExtensionRequestProc handler, ExtensionRequestProc swappedHandler,
                                   ExtensionCloseDownProc closeDown, MinorOpcodeProc minorOpcode);
bool AddExtensionNameAlias(const char *alias, ExtensionRecord *extension);
uint16_t RequestMinorByte(ClientRecord *client);
uint16_t MinorOpcodeForError(ClientRecord *client);
void ShutDownExtensions();

// QueryExtension (98) and ListExtensions (99).
int HandleQueryExtension(ClientRecord *client);
int HandleListExtensions(ClientRecord *client);

ScreenNamedProc FindScreenNamedProc(const char *name, GCRecord *gc);
bool RegisterScreenNamedProcFor(const char *name, GCRecord *gc, ScreenNamedProc proc);
bool RegisterScreenNamedProc(const char *name, ScreenRecord *screen, ScreenNamedProc proc);
// Frees every named procedure and its name on all screen slots (part of
// ShutDownExtensions).
void FreeScreenNamedProcs();

// LBX keeps its own copy of the registry to tell proxies about extensions.
int lbxAddExtensionEntry(const char *name, int majorOpcode, int firstEvent, int firstError);
int lbxAddExtensionAlias(int index, const char *alias);
void lbxFreeExtensionEntries();
