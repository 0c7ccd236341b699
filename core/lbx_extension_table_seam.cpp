// Stand-in for LBX's copy of the extension registry until the LBX extension
// exists; registration works without it, proxies just learn of nothing.
// SEAM: lbxAddExtensionEntry, lbxAddExtensionAlias, lbxFreeExtensionEntries; ext/lbx replaces this file.
#include "extension.h"

__attribute__((weak)) int lbxAddExtensionEntry(const char *, int, int, int) { return 1; }
__attribute__((weak)) int lbxAddExtensionAlias(int, const char *) { return 1; }
__attribute__((weak)) void lbxFreeExtensionEntries() {}
