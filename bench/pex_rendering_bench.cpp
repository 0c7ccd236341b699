// PEX rendering state: a LightState command that enables and disables n
// lights at once, run through a renderer's execute table.  The state is a
// bounded set looked up by index, so the command must cost its n indices,
// not n squared comparisons.
#include <cstdint>
#include <vector>

#include "drawable.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/protocol/pex_wire.h"
#include "floors.h"
#include "screen.h"

namespace {

// A renderer without a drawable (its rendering context has no GCs), left
// rendering so that commands run.
class RenderingWorld {
 public:
  RenderingWorld() {
    drawable_.screen = &screen_;
    drawable_.depth = 8;
    renderer_ = ddAllocRenderer(0x100, &drawable_, nullptr);
    renderer_->drawable = nullptr;
    ddInitRenderer(renderer_);
    renderer_->state = ddRendererState::Rendering;
  }
  ~RenderingWorld() { ddFreeRenderer(renderer_); }
  ddRenderer *renderer() const { return renderer_; }

 private:
  ScreenRecord screen_{};
  DrawableHeader drawable_{};
  ddRenderer *renderer_ = nullptr;
};

// LightState enabling 0..n-1 and disabling the odd indices up to 2n.
std::vector<uint8_t> LightState(uint32_t n) {
  std::vector<uint8_t> command(8 + 4 * uint64_t(n));
  PEXStore16(command.data(), 66);
  PEXStore16(command.data() + 2, uint16_t(command.size() / 4));
  PEXStore16(command.data() + 4, uint16_t(n));
  PEXStore16(command.data() + 6, uint16_t(n));
  for (uint32_t i = 0; i < n; i++) {
    PEXStore16(command.data() + 8 + 2 * i, uint16_t(i));
    PEXStore16(command.data() + 8 + 2 * uint64_t(n) + 2 * i, uint16_t(2 * i + 1));
  }
  return command;
}

void BM_PexLightState(benchmark::State &state) {
  uint32_t n = uint32_t(state.range(0));
  RenderingWorld world;
  std::vector<uint8_t> command = LightState(n);
  for (auto _ : state) benchmark::DoNotOptimize(ddRenderOutputCommands(world.renderer(), command.data(), 1).error);
  floors::SetFloor(state, "memset/250000");
  state.SetComplexityN(n);
}
BENCHMARK(BM_PexLightState)->Name("pex/light-state")->Arg(1024)->Arg(8192)->Arg(32766)->Complexity();

}  // namespace
