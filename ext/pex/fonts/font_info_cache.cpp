// Loaded font infos kept for ListFontsWithInfo, so that listing up to 200
// fonts reads each file once per generation rather than once per request.
// An entry is read again when its file's size or time has changed; the
// cache is emptied at close-down, since the property atoms go with the
// generation.
#include <algorithm>

#include "allocator.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/fonts/font_files.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "platform/dos/files.h"
#include "x_protocol.h"

namespace {

void DropEntry(std::vector<PEXCachedFontInfo>::iterator entry) {
  ddFreePEXFontInfo(entry->info);
  PEXFontFiles.cache.erase(entry);
}

}  // namespace

int miCachedFontInfo(const std::string &name, const ddPEXFontInfo **info) {
  std::vector<PEXCachedFontInfo> &cache = PEXFontFiles.cache;
  std::string path;
  DosFileStatus status = {};
  if (!miFindPEXFontFile(name, &path) || !DosGetFileStatus(path.c_str(), &status))
    return PEXErrorCode(PEXFontError);
  auto entry = std::find_if(cache.begin(), cache.end(), [&](const PEXCachedFontInfo &e) { return e.name == name; });
  if (entry != cache.end()) {
    if (entry->fileSize == status.size && entry->modified == status.modified) {
      *info = entry->info;
      return ErrorSuccess;
    }
    DropEntry(entry);
  }
  auto *loaded = static_cast<ddPEXFontInfo *>(ServerAllocZeroed(sizeof(ddPEXFontInfo)));
  if (!loaded) return ErrorBadAlloc;
  if (int error = miLoadPEXFontFile(name, loaded)) {
    ServerFree(loaded);
    return error;
  }
  ddCompleteFontInfo(loaded);
  cache.push_back({name, status.size, status.modified, loaded});
  *info = loaded;
  return ErrorSuccess;
}

void miForgetCachedFontInfos() {
  for (PEXCachedFontInfo &entry : PEXFontFiles.cache) ddFreePEXFontInfo(entry.info);
  PEXFontFiles.cache.clear();
}
