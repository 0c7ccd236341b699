// The text-font table: two slots of font lists for character sets 1 to
// 16, entry 1 predefined with the server's default font.  An entry counts
// a reference on each font it holds (the default font excepted) and keeps
// the ids the client named, which its replies carry.
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

namespace {

miTextFontEntry DefaultRecord, HandedOut;

// The default font is the one of the generation the entry is read in.
void InitDefaults() { DefaultRecord = {{}, ddDefaultTextFontEntry(), {}}; }

int Check(ddLookupTable *, ddWireReader *data) {
  uint32_t numFonts = data->Card32();
  if (!data->ok()) return ErrorBadLength;
  if (numFonts > PEXTextFontSlots) return ErrorBadValue;
  data->Skip(4 * uint64_t(numFonts));
  return miCheckRead(*data);
}

// The ids were found as fonts by the request before anything was stored.
int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  auto *fonts = static_cast<miTextFontEntry *>(entry);
  uint32_t numFonts = data->Card32();
  if (numFonts > PEXTextFontSlots) return ErrorBadValue;
  ddPEXFont *found[PEXTextFontSlots] = {};
  uint32_t ids[PEXTextFontSlots] = {};
  for (uint32_t i = 0; i < numFonts; i++) {
    ids[i] = data->Card32();
    found[i] = static_cast<ddPEXFont *>(FindResourceByType(ids[i], PEX.fontType));
  }
  if (!data->ok()) return ErrorBadLength;
  ddSetTextFontEntry(&fonts->fonts, numFonts, found);
  for (uint32_t i = 0; i < PEXTextFontSlots; i++) fonts->ids[i] = ids[i];
  return ErrorSuccess;
}

int Write(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  auto *fonts = static_cast<const miTextFontEntry *>(entry);
  uint32_t defaultId = PEX.defaultFont ? PEX.defaultFont->id : 0;
  reply->Card32(fonts->fonts.numFonts);
  for (uint32_t i = 0; i < fonts->fonts.numFonts && i < PEXTextFontSlots; i++)
    reply->Card32(fonts->fonts.fonts[i] ? fonts->ids[i] : defaultId);
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}

// After a byte copy the copy holds the same fonts: it counts its own
// references.
int CopyEntry(void *destination, const void *) {
  auto *fonts = static_cast<miTextFontEntry *>(destination);
  for (ddPEXFont *font : fonts->fonts.fonts)
    if (font) ddUpdateFontRefs(font, &fonts->fonts, false);
  return ErrorSuccess;
}

void Release(void *entry) { ddReleaseTextFontEntry(&static_cast<miTextFontEntry *>(entry)->fonts); }

}  // namespace

const miLutFormat miTextFontFormat = {
    .type = PEXTextFontLUT,
    .entrySize = sizeof(miTextFontEntry),
    .startIndex = 1,
    .defaultIndex = 1,
    .numDefinable = 2,
    .numPredefined = 1,
    .predefinedMin = 1,
    .predefinedMax = 1,
    .contentsBit = 0x8000000,
    .workstationCode = NoWorkstationCode,
    .checkEntry = Check,
    .storeEntry = Store,
    .writeEntry = Write,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = CopyEntry,
    .releaseEntry = Release,
};
