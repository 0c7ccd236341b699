// The spare buffers of the client connections, as the input and output
// halves give them back.
#pragma once

struct OsConnection;

void FreeConnectionInput(OsConnection *connection);
void FreeSpareInputBuffers();

