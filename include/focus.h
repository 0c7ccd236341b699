// The input focus of the keyboard: where key events go, the focus events
// sent when it moves, and the focus requests.
#pragma once

struct ClientRecord;

int HandleGetInputFocus(ClientRecord *client);
