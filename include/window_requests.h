// Request handlers of the window requests that need no drawing; each takes
// the client whose request is current and returns an X error code.
#pragma once

struct ClientRecord;

int HandleCreateWindow(ClientRecord *client);
int HandleChangeWindowAttributes(ClientRecord *client);
int HandleGetWindowAttributes(ClientRecord *client);
int HandleDestroyWindow(ClientRecord *client);
int HandleDestroySubwindows(ClientRecord *client);
int HandleChangeSaveSet(ClientRecord *client);
int HandleReparentWindow(ClientRecord *client);
int HandleMapWindow(ClientRecord *client);
int HandleMapSubwindows(ClientRecord *client);
int HandleUnmapWindow(ClientRecord *client);
int HandleUnmapSubwindows(ClientRecord *client);
int HandleConfigureWindow(ClientRecord *client);
int HandleCirculateWindow(ClientRecord *client);
int HandleGetGeometry(ClientRecord *client);
int HandleQueryTree(ClientRecord *client);
int HandleTranslateCoordinates(ClientRecord *client);
