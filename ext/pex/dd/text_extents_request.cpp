// QueryTextExtents: the strings are checked against the request first, the
// id then names where the text-font entry comes from (a text-font table, a
// workstation's renderer or a renderer), and each string is measured with
// that entry's fonts.
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

struct QueryTextExtentsRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t textPath;
  uint16_t fontIndex;
  uint16_t unused;
  uint32_t id;
  float expansion;
  float spacing;
  float height;
  ddTextAlignment alignment;
  uint32_t numStrings;
};
static_assert(sizeof(QueryTextExtentsRequest) == 36);

// The text-font entry the id and index stand for; 0, or an error with the
// client's error value set.
int FindTextFontEntry(ClientRecord *client, uint32_t id, uint16_t index, const ddTextFontEntry **entry) {
  if (void *value = FindResourceByType(id, PEX.lookupTableType)) {
    auto *table = static_cast<ddLutHandle *>(value);
    if (table->lutType != PEXTextFontLUT) return FailRequest(client, ErrorBadMatch, id);
    uint16_t status = 0;
    void *found = nullptr;
    ddLutEntryForRender(PEXTextFontLUT, table, index, &status, &found);
    *entry = &static_cast<const miTextFontEntry *>(found)->fonts;
    return ErrorSuccess;
  }
  // SEAM: PHIGS workstations and renderers: none of them can be made yet;
  // their subsystems look the id up here and use their text-font table.
  return FailRequest(client, ErrorBadValue, id);
}

}  // namespace

int PEXHandleQueryTextExtents(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<QueryTextExtentsRequest>(request);
  ClientRecord *client = context->client;
  if (fields.textPath > PEXPathDown) return FailRequest(client, ErrorBadValue, fields.textPath);
  uint8_t *strings = request + sizeof fields;
  uint64_t size = context->currentRequestSize - sizeof fields;
  uint32_t badValue = 0;
  if (int error = ddCheckTextStrings(strings, size, fields.numStrings, &badValue))
    return FailRequest(client, error, badValue);
  const ddTextFontEntry *entry = nullptr;
  if (int error = FindTextFontEntry(client, fields.id, fields.fontIndex, &entry)) return error;
  ddTextAttributes attributes = {fields.textPath, fields.expansion, fields.spacing, fields.height, fields.alignment};
  PEXReplyBuffer *reply = PEXStartReply();
  if (ddQueryTextExtents(*entry, attributes, strings, size, fields.numStrings, reply))
    return FailRequest(client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}
