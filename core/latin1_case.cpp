// ISO Latin-1 lower-casing: colour names and font names are compared
// through it, whatever case the client used.
#include "core_utilities.h"

void LowerLatin1Copy(char *destination, const char *source, int length) {
  auto *out = reinterpret_cast<unsigned char *>(destination);
  auto *in = reinterpret_cast<const unsigned char *>(source);
  for (int i = 0; i < length; i++) {
    unsigned char c = in[i];
    bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE);
    out[i] = upper ? c + 32 : c;
  }
  out[length] = 0;
}
