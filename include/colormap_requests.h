// The request handlers of the colormap and colour requests (major opcodes
// 78 to 92).
#pragma once

struct ClientRecord;

int HandleCreateColormap(ClientRecord *client);
int HandleFreeColormap(ClientRecord *client);
int HandleCopyColormapAndFree(ClientRecord *client);
int HandleInstallColormap(ClientRecord *client);
int HandleUninstallColormap(ClientRecord *client);
int HandleListInstalledColormaps(ClientRecord *client);
int HandleAllocColor(ClientRecord *client);
int HandleAllocNamedColor(ClientRecord *client);
int HandleAllocColorCells(ClientRecord *client);
int HandleAllocColorPlanes(ClientRecord *client);
int HandleFreeColors(ClientRecord *client);
int HandleStoreColors(ClientRecord *client);
int HandleStoreNamedColor(ClientRecord *client);
int HandleQueryColors(ClientRecord *client);
int HandleLookupColor(ClientRecord *client);
