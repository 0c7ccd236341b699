// Start-up of the socket layer and the TCP/IP kit under it.
#pragma once

void InitSocketLayer();
