// The fonts of a server generation: the font name cache and the element
// types the library registers at the start, and at the end the path, the
// types and the cache thrown away again.
#include "diagnostics.h"
#include "font_internal.h"
#include "fonts.h"
#include "generation_steps.h"

FontNameCache *PatternCache = nullptr;

void SetUpFonts() {
  PatternCache = NewFontNameCache();
  if (!RegisterFontLibraryTypes()) PrintError("could not register the font path element types\n");
}

void ResetFontPathTypes() {
  // Work left by clients that went holds elements of the path.
  FinishFontTurns();
  FreeFontNameCache(PatternCache);
  PatternCache = nullptr;
  ReleaseFontPath();
  FreeFontPathTypes();
  FreeFontWakeupElements();
}
