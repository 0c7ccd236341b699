// QueryTechniques: the defaults, every technique, or one group's, each as
// a record with its name.
#include <vector>

#include "ext/extension_requests.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie.h"
#include "wire_layouts.h"

namespace {

// Answers a query with one fixed-size reply packet followed by the technique records. The handler
// takes the count and length from sums that XieInitTechniques has made, so that pass must have run
// before. XieWriteTechniqueGroup then goes by the same selector, and its output has to come to
// exactly words * 4 bytes, because the reply's length has already been set from that figure.
struct QueryTechniquesReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad[22];
};
static_assert(sizeof(QueryTechniquesReply) == WirePacketSize);
constexpr char QueryTechniquesLayout[] = "s";
static_assert(LayoutDescribes(QueryTechniquesLayout, 8, sizeof(QueryTechniquesReply),
                              {WIRE_FIELD(QueryTechniquesReply, count)}));

}  // namespace

int XieHandleQueryTechniques(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint8_t selector = RequestByte(client, 4);
  uint32_t count, words;
  if (selector == 0) {
    count = XieTechniques.defaultCount;
    words = XieTechniques.defaultWords;
  } else if (selector == 1) {
    count = XieTechniques.techniqueCount;
    words = XieTechniques.totalWords;
  } else if (const TechniqueGroup *group = XieFindTechniqueGroup(selector)) {
    count = group->count;
    words = group->groupWords;
  } else {
    return FailRequest(client, ErrorBadValue, selector);
  }
  std::vector<uint8_t> records;
  // The records are put in the client's byte order as they are built, since the layout given with
  // the reply covers only the count.
  XieWriteTechniqueGroup(selector, client->swapped != 0, records);
  auto reply = ReplyFor<QueryTechniquesReply>(client, words);
  reply.count = uint16_t(count);
  WriteExtensionReply(client, &reply, sizeof reply, QueryTechniquesLayout);
  client->WriteOutput(client, int(records.size()), records.data());
  return FinishRequest(client, ErrorSuccess);
}
