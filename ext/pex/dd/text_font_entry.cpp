// Text-font entries and the fonts they name.  An entry counts a reference
// on every font it holds except the server's default font, which it keeps
// as an empty slot: the default font lives until close-down, which runs
// before the tables are released, so no entry may point at it then.
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/protocol/pex_protocol.h"

const ddTextFontEntry &ddDefaultTextFontEntry() {
  static const ddTextFontEntry entry = {1, {}};
  return entry;
}

void ddSetTextFontEntry(ddTextFontEntry *entry, uint32_t count, ddPEXFont *const *fonts) {
  uint32_t kept = count < PEXTextFontSlots ? count : PEXTextFontSlots;
  ddTextFontEntry next = {kept, {}};
  for (uint32_t i = 0; i < kept; i++) {
    ddPEXFont *font = fonts[i] == PEX.defaultFont ? nullptr : fonts[i];
    if (font) ddUpdateFontRefs(font, entry, false);
    next.fonts[i] = font;
  }
  ddReleaseTextFontEntry(entry);
  *entry = next;
}

void ddReleaseTextFontEntry(ddTextFontEntry *entry) {
  for (ddPEXFont *&font : entry->fonts) {
    if (font) ddUpdateFontRefs(font, entry, true);
    font = nullptr;
  }
  *entry = ddDefaultTextFontEntry();
}

ddPEXFont *ddTextFontOf(const ddTextFontEntry &entry, uint32_t slot) {
  ddPEXFont *font = slot < PEXTextFontSlots ? entry.fonts[slot] : nullptr;
  return font ? font : PEX.defaultFont;
}
