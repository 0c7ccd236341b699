// The transport library's server interface for the C++ code: its connection
// records and calls as the server build declares them.
#pragma once

#define XSERV_t
#define TRANS_SERVER
extern "C" {
#include <X11/Xtrans/Xtrans.h>
}
