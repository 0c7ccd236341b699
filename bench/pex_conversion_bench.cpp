// PEX output-command conversion for a byte-swapped client: a StoreElements
// body of polylines and triangle strips with colours and normals, walked
// into the server's form and back (the request and the reply direction),
// in place and in one pass each, beside a copy of the same bytes.
#include <cstring>
#include <vector>

#include "ext/pex/protocol/float_conversion.h"
#include "ext/pex/protocol/output_commands.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "floors.h"

namespace {

constexpr uint64_t CommandsAt = 16;
constexpr uint16_t Polyline = 85, TriangleStrip = 95;
constexpr uint16_t ColourRgbFloat = 1, ColourAndNormal = 3;

void Put16(std::vector<uint8_t> &out, uint16_t v) {
  out.resize(out.size() + 2);
  PEXStore16(out.data() + out.size() - 2, v);
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
  out.resize(out.size() + 4);
  PEXStore32(out.data() + out.size() - 4, v);
}
void PutFloats(std::vector<uint8_t> &out, int n, float v) {
  for (int i = 0; i < n; i++) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
  }
}

// A polyline of 100 points and a strip of 50 coloured vertices with
// normals, `pairs` times, after a 16-byte request header, in server form.
std::vector<uint8_t> Request(int pairs) {
  std::vector<uint8_t> out(CommandsAt, 0);
  for (int i = 0; i < pairs; i++) {
    Put16(out, Polyline);
    Put16(out, uint16_t(1 + 3 * 100));
    PutFloats(out, 3 * 100, 0.5f);
    constexpr int Vertices = 50, VertexWords = 3 + 3 + 3;
    Put16(out, TriangleStrip);
    Put16(out, uint16_t(4 + Vertices * VertexWords));
    Put16(out, ColourRgbFloat);
    Put16(out, 0);  // no facet data
    Put16(out, ColourAndNormal);
    Put16(out, 0);
    Put32(out, Vertices);
    PutFloats(out, Vertices * VertexWords, 0.25f);
  }
  return out;
}

void BM_PexSwappedCommands(benchmark::State &state) {
  std::vector<uint8_t> request = Request(int(state.range(0)));
  uint32_t count = 2 * uint32_t(state.range(0));
  PEXClientContext context = {};
  context.procs = {PEXSwap2, PEXSwap4, PEXSwapFloat};
  context.currentRequestSize = uint32_t(request.size());
  // The client's form, from the server's form by the reply direction.
  PEXConvertReplyOCList(context.procs, request.data(), request.size(), CommandsAt, count);
  uint16_t failing = 0;
  bool fits = true;
  for (auto _ : state) {
    fits &= PEXConvertRequestOCList(&context, request.data(), CommandsAt, count, &failing);
    PEXConvertReplyOCList(context.procs, request.data(), request.size(), CommandsAt, count);
    benchmark::ClobberMemory();
  }
  if (!fits) state.SkipWithError("a command did not fit its request");
  floors::CountBytes(state, 2 * request.size());
  floors::SetFloor(state, "memcpy/250000");
}
BENCHMARK(BM_PexSwappedCommands)->Name("pex/swapped-commands")->Arg(10)->Arg(100);

}  // namespace
