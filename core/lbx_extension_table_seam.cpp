// Stand-in for LBX's copy of the extension registry until the LBX extension
// exists; registration works without it, proxies just learn of nothing.
// SEAM: lbxAddExtensionEntry, lbxAddExtensionAlias, lbxFreeExtensionEntries; ext/lbx replaces this file.
#include "extension.h"

int lbxAddExtensionEntry(const char *, int, int, int) { return 1; }
int lbxAddExtensionAlias(int, const char *) { return 1; }
void lbxFreeExtensionEntries() {}
