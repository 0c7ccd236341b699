// The core's entry into the 3-D extension for clients of both byte orders:
// find or make the client's context, check the opcode and the fixed length
// of its request, let the opcode's format set-up choose the path, and run
// the handler or its converter.
#include "ext/pex/protocol/pex_protocol.h"
#include "request_io.h"

int PEXDispatch(ClientRecord *client) {
  PEXClientContext *context = PEX.contexts[client->index];
  if (!context && !(context = PEXCreateClientContext(client))) return ErrorBadAlloc;
  uint8_t *request = client->requestBuffer;
  uint8_t opcode = request[1];
  if (opcode == 0 || opcode >= PEXOpcodeCount || !PEXOpcodes[opcode].handler) return ErrorBadRequest;
  const PEXOpcodeRow &row = PEXOpcodes[opcode];
  // Before the set-up reads the format at bytes 4-5, and before any
  // converter or handler reads a fixed field.
  uint64_t size = uint64_t(client->requestLength) * 4;
  if (size < row.minimumLength) return FailRequest(client, ErrorBadLength, 0);
  if (int error = row.setup(context, request)) return error;
  context->currentRequest = request;
  context->currentRequestSize = uint32_t(size);
  PEXRequestProc run = context->path == PEXRequestPath::Converting ? row.converter : row.handler;
  if (!run) return FailRequest(client, ErrorBadImplementation, 0);
  return run(context, request);
}
