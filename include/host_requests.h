// The request handlers for the host access list and for what becomes of a
// client's resources when it goes (close-down modes and KillClient).
#pragma once

struct ClientRecord;

int HandleChangeHosts(ClientRecord *client);
int HandleListHosts(ClientRecord *client);
int HandleSetAccessControl(ClientRecord *client);
int HandleSetCloseDownMode(ClientRecord *client);
int HandleKillClient(ClientRecord *client);
