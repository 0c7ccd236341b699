// PEX structure networks: a doubling chain (each structure executing the
// next twice, 2^k paths) built, posted to a workstation, queried and torn
// down, which must cost its k links rather than its paths; and a long chain
// built one link at a time, each link checked for cycles and depth.
#include <cstring>
#include <vector>

#include "allocator.h"
#include "client.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "floors.h"
#include "resource.h"

namespace {

// One client's resource table holding structures, and the reply buffer the
// network queries write to.
class StructureWorld {
 public:
  StructureWorld() {
    client_.index = 5;
    client_.idBase = uint32_t(client_.index) << ClientIdShift;
    InitClientResourceTable(&client_);
    if (!PEX.structureType) PEX.structureType = AllocResourceType(ddDeleteStructureResource);
    if (!PEX.replyBuffer) PEX.replyBuffer = PEXAllocReplyBuffer();
  }
  ~StructureWorld() { ReleaseClientResources(&client_); }

  ddStructureHandle *Make() {
    auto *handle = static_cast<ddStructureHandle *>(ServerAllocZeroed(sizeof(ddStructureHandle)));
    handle->sid = client_.idBase | next_++;
    ddCreateStructure(handle);
    AddResource(handle->sid, PEX.structureType, handle);
    return handle;
  }
  static bool Link(ddStructureHandle *parent, ddStructureHandle *child, uint32_t times) {
    uint8_t commands[16];
    for (uint32_t i = 0; i < times; i++) {
      PEXStore16(commands + 8 * i, 75);
      PEXStore16(commands + 8 * i + 2, 2);
      PEXStore32(commands + 8 * i + 4, child->sid);
    }
    return ddStoreElements(parent, {commands, times}).error == 0;
  }
  std::vector<ddStructureHandle *> Chain(int links, uint32_t times) {
    std::vector<ddStructureHandle *> chain = {Make()};
    for (int i = 0; i < links; i++) {
      chain.push_back(Make());
      Link(chain[i], chain[i + 1], times);
    }
    return chain;
  }

 private:
  ClientRecord client_{};
  uint32_t next_ = 1;
};

ddPhigsWks *const Workstation = reinterpret_cast<ddPhigsWks *>(uintptr_t(0x1000));

void BM_PexDoublingChain(benchmark::State &state) {
  int levels = int(state.range(0));
  for (auto _ : state) {
    StructureWorld world;
    std::vector<ddStructureHandle *> chain = world.Chain(levels, 2);
    // Posted 20 levels above the leaf: 2^20 ways reach it.
    ddUpdateStructureRefs(chain[levels - 20], Workstation, ddRefWorkstation, false);
    uint32_t count = 0;
    ddGetStructuresInNetwork(chain[0], 1, PEXStartReply(), &count);
    benchmark::DoNotOptimize(count);
    ddUpdateStructureRefs(chain[levels - 20], Workstation, ddRefWorkstation, true);
  }
  floors::SetFloor(state, "memset/250000");
  state.SetComplexityN(levels);
}
BENCHMARK(BM_PexDoublingChain)->Name("pex/doubling-chain")->Arg(24)->Arg(48)->Arg(96)->Arg(192)->Complexity();

void BM_PexLongChain(benchmark::State &state) {
  int links = int(state.range(0));
  for (auto _ : state) {
    StructureWorld world;
    benchmark::DoNotOptimize(world.Chain(links, 1).size());
  }
  floors::SetFloor(state, "memset/250000");
  state.SetComplexityN(links);
}
BENCHMARK(BM_PexLongChain)->Name("pex/long-chain")->Arg(250)->Arg(500)->Arg(1000)->Complexity();

}  // namespace
