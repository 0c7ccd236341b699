// A transport library listener for the transport tests, opened on the first
// display whose port is free, so that a display in use on this machine does
// not fail the test.
#pragma once
#include <string>

#include "os/net/xtrans_server.h"

namespace net_test {

// Tries displays 40 to 89; sets *display to the one it listens on. Null when
// none could be opened.
inline XtransConnInfo OpenFreeListener(int *display) {
  for (int d = 40; d < 90; d++) {
    XtransConnInfo c = _XSERVTransOpenCOTSServer("tcp/:0");
    if (!c) return nullptr;
    if (_XSERVTransCreateListener(c, std::to_string(d).c_str(), 0) == 0) {
      *display = d;
      return c;
    }
    _XSERVTransClose(c);
  }
  return nullptr;
}

}  // namespace net_test
