// Output-command lists as requests carry them (StoreElements, and
// RenderOutputCommands when rendering is served) and as the FetchElements
// reply does: the checks that every command lies in its request, the
// detailed OutputCommand error, and the conversion of each command between
// a client's form and the server's by the two tables of per-type
// converters.
#pragma once
#include <array>
#include <cstdint>

#include "ext/pex/protocol/pex_protocol.h"

// Converts one command's body in place; `bytes` is the command's length x
// 4 (all of it in the buffer), and nothing past it is touched.
using PEXOCConverter = void (*)(const PEXConvertProcs &procs, uint8_t *command, uint64_t bytes);
// By output-command type, 0..104 (0 and 104 convert nothing).
using PEXOCConverterTable = std::array<PEXOCConverter, PEXOpcodeCount>;
extern const PEXOCConverterTable PEXConvertRequestOCTable;
extern const PEXOCConverterTable PEXConvertReplyOCTable;

// The request-direction walk over count commands from `at`: each header
// converted, then the body by the request table.  False, with the failing
// command's type (0 when not even its header is there), for a command of
// length 0 or one that runs past the request.
bool PEXConvertRequestOCList(PEXClientContext *context, uint8_t *request, uint64_t at, uint32_t count,
                             uint16_t *failingType);
// The reply-direction walk: each body by the reply table, read in the
// server's form, then its header converted.
void PEXConvertReplyOCList(const PEXConvertProcs &procs, uint8_t *reply, uint64_t size, uint64_t at, uint32_t count);

// The same check on a request in the server's form.
bool PEXOutputCommandsFit(const uint8_t *request, uint64_t size, uint64_t at, uint32_t count, uint16_t *failingType);

// Sends the detailed OutputCommand error (the resource, the failing
// command's type and how many commands were done) as the request's one
// error, and returns the request's result.
int PEXOutputCommandFailure(PEXClientContext *context, uint32_t resourceId, uint16_t commandType, uint16_t count);
