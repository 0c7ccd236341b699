// QueryTextExtents: the strings are checked against the request first, the
// id then names where the text-font entry comes from (a text-font table, a
// workstation's renderer or a renderer), and each string is measured with
// that entry's fonts.
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/workstation.h"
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

// The text-font table the id names: a text-font table itself, or the one
// a workstation or a renderer uses (null: the defaults); 0, or an error with the client's
// error value set.
int FindTextFontTable(ClientRecord *client, uint32_t id, ddLutHandle **table) {
  if (void *value = FindResourceByType(id, PEX.lookupTableType)) {
    *table = static_cast<ddLutHandle *>(value);
    return (*table)->lutType == PEXTextFontLUT ? ErrorSuccess : FailRequest(client, ErrorBadMatch, id);
  }
  // A workstation measures with its own renderer's text-font table.
  if (auto *handle = static_cast<ddPhigsWksHandle *>(FindResourceByType(id, PEX.phigsWksType)); handle && handle->wks) {
    *table = handle->wks->renderer->lut[PEXTextFontLUT];
    return ErrorSuccess;
  }
  if (auto *renderer = static_cast<ddRenderer *>(FindResourceByType(id, PEX.rendererType))) {
    *table = renderer->lut[PEXTextFontLUT];
    return ErrorSuccess;
  }
  return FailRequest(client, ErrorBadValue, id);
}

// The text-font entry of the table for the index: the defined entry, else
// the default one.
const ddTextFontEntry *TextFontEntry(ddLutHandle *table, uint16_t index) {
  uint16_t status = 0;
  void *found = nullptr;
  ddLutEntryForRender(PEXTextFontLUT, table, index, &status, &found);
  return &static_cast<const miTextFontEntry *>(found)->fonts;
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
  ddLutHandle *table = nullptr;
  if (int error = FindTextFontTable(client, fields.id, &table)) return error;
  const ddTextFontEntry *entry = TextFontEntry(table, fields.fontIndex);
  ddTextAttributes attributes = {fields.textPath, fields.expansion, fields.spacing, fields.height, fields.alignment};
  PEXReplyBuffer *reply = PEXStartReply();
  if (ddQueryTextExtents(*entry, attributes, strings, size, fields.numStrings, reply))
    return FailRequest(client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}
