// The extension registry: registration in a fixed order every generation,
// which fixes each extension's major opcode and its event and error bases;
// aliases; the minor opcode of a failing extension request; the shutdown at
// the end of a generation.
#include "extension.h"

#include "allocator.h"
#include "client.h"
#include "dispatch.h"
#include "extension.h"

ExtensionRecord **Extensions;
int32_t ExtensionCount;
int32_t NextFreeEventCode = FirstExtensionEvent;
int32_t NextFreeErrorCode = FirstExtensionError;

namespace {

constexpr int EventCodeLimit = 128;
constexpr int ErrorCodeLimit = 255;
// Major opcodes stop at 255, so at most 128 extensions fit.
constexpr int MaxExtensions = RequestVectorSize - FirstExtensionOpcode;

void FreeExtension(ExtensionRecord *extension) {
  ServerFree(extension->name);
  for (int i = 0; i < extension->aliasCount; i++) ServerFree(extension->aliases[i]);
  ServerFree(extension->aliases);
  ServerFree(extension);
}

// Gives the extension `count` codes from *next (none: both bounds 0).
void AssignCodes(int count, int32_t &next, int32_t &first, int32_t &end) {
  if (count == 0) {
    first = end = 0;
    return;
  }
  first = next;
  end = next + count;
  next = end;
}

}  // namespace

ExtensionRecord *RegisterExtension(const char *name, int eventCount, int errorCount, ExtensionRequestProc handler,
                                   ExtensionRequestProc swappedHandler, ExtensionCloseDownProc closeDown,
                                   MinorOpcodeProc minorOpcode) {
  if (!handler || !swappedHandler || !closeDown || !minorOpcode || !name) return nullptr;
  if (eventCount < 0 || errorCount < 0 || ExtensionCount >= MaxExtensions) return nullptr;
  if (NextFreeEventCode + eventCount > EventCodeLimit || NextFreeErrorCode + errorCount > ErrorCodeLimit)
    return nullptr;
  auto *extension = static_cast<ExtensionRecord *>(ServerAllocZeroed(sizeof(ExtensionRecord)));
  if (!extension) return nullptr;
  extension->name = ServerCopyString(name);
  auto **grown = extension->name ? static_cast<ExtensionRecord **>(ServerRealloc(
                                       Extensions, long(ExtensionCount + 1) * long(sizeof(ExtensionRecord *))))
                                 : nullptr;
  if (!grown) {
    FreeExtension(extension);
    return nullptr;
  }
  Extensions = grown;
  int index = ExtensionCount++;
  Extensions[index] = extension;
  extension->index = index;
  extension->majorOpcode = FirstExtensionOpcode + index;
  extension->closeDown = closeDown;
  extension->minorOpcode = minorOpcode;
  RequestVector[extension->majorOpcode] = handler;
  SwappedRequestVector[extension->majorOpcode] = swappedHandler;
  AssignCodes(eventCount, NextFreeEventCode, extension->firstEvent, extension->endEvent);
  AssignCodes(errorCount, NextFreeErrorCode, extension->firstError, extension->endError);
  // Without LBX's copy only proxies lose sight of the extension.
  lbxAddExtensionEntry(extension->name, extension->majorOpcode, extension->firstEvent, extension->firstError);
  return extension;
}

bool AddExtensionNameAlias(const char *alias, ExtensionRecord *extension) {
  auto **grown = static_cast<char **>(
      ServerRealloc(extension->aliases, long(extension->aliasCount + 1) * long(sizeof(char *))));
  if (!grown) return false;
  extension->aliases = grown;
  char *copy = ServerCopyString(alias);
  if (!copy) return false;
  extension->aliases[extension->aliasCount++] = copy;
  return lbxAddExtensionAlias(extension->index, copy) != 0;
}

uint16_t RequestMinorByte(ClientRecord *client) { return client->requestBuffer[1]; }

uint16_t MinorOpcodeForError(ClientRecord *client) {
  int major = client->requestBuffer[0];
  if (major < FirstExtensionOpcode || major - FirstExtensionOpcode >= ExtensionCount) return 0;
  ExtensionRecord *extension = Extensions[major - FirstExtensionOpcode];
  return extension->minorOpcode(client);
}

void ShutDownExtensions() {
  lbxFreeExtensionEntries();
  for (int i = ExtensionCount - 1; i >= 0; i--) {
    ExtensionRecord *extension = Extensions[i];
    extension->closeDown(extension);
    ExtensionCount = extension->index;
    FreeExtension(extension);
  }
  ServerFree(Extensions);
  Extensions = nullptr;
  ExtensionCount = 0;
  NextFreeEventCode = FirstExtensionEvent;
  NextFreeErrorCode = FirstExtensionError;
  FreeScreenNamedProcs();
}
