// Backing store on a colour frame-buffer screen at each depth: sequences of
// covering, uncovering, moving, resizing, unmapping and drawing on windows
// with each backing-store value, checked against the model of what every
// window must show and of which Expose events must arrive.
#include <functional>
#include <string>

#include "mi/backing_screen.h"

namespace backing_test {
namespace {

template <class T>
class BackingStoreTest : public BackingScreen<T::value> {};
TYPED_TEST_SUITE(BackingStoreTest, Builds);

// One step of a sequence, and whether it maps the watched window anew.
struct Step {
  std::string name;
  std::function<void()> run;
  bool mapsAgain = false;
};

// Runs the steps on the watched window w (background bg) and checks after
// each: a NotUseful window is told exactly what became visible; a window
// whose backing store serves it is told nothing (a WhenMapped one all of
// itself when mapped again) and keeps its contents, on the screen and
// through GetImage.
template <class Fixture>
void RunSteps(Fixture *f, WindowRecord *w, uint32_t bg, const std::vector<Step> &steps) {
  const uint32_t id = w->drawable.id;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    PixelSet before = w->viewable ? ClipPixels(w) : PixelSet{};
    f->client().output.clear();
    step.run();
    PixelSet exposed = ExposedPixels(f->client(), id);
    if (w->backingStore == BackingStoreNotUseful) {
      PixelSet after = w->viewable ? ClipPixels(w) : PixelSet{};
      EXPECT_EQ(exposed, Minus(after, before));
    } else if (w->backingStore == BackingStoreWhenMapped && step.mapsAgain) {
      EXPECT_EQ(exposed.size(), size_t(w->drawable.width) * w->drawable.height);
    } else {
      EXPECT_TRUE(exposed.empty()) << exposed.size() << " pixels exposed";
    }
    f->ApplyExposures(w, bg);
    ASSERT_NO_FATAL_FAILURE(f->ExpectScreenMatchesModel());
    if (w->viewable && w->backingStore != BackingStoreNotUseful) f->ExpectImageMatchesModel(w);
  }
}

TYPED_TEST(BackingStoreTest, CoverUncoverMoveUnmapAndDrawWithEachBackingStoreValue) {
  for (unsigned value : {unsigned(BackingStoreNotUseful), unsigned(BackingStoreWhenMapped), BackingStoreAlways}) {
    SCOPED_TRACE("backing store " + std::to_string(value));
    const uint32_t r = this->root()->drawable.id;
    WindowRecord *w = this->Make(1, r, 6, 5, 30, 22, value, 0x21, 1);
    this->Fill(w, 0x31, 2, 2, 26, 5);
    this->Fill(w, 0x32, 0, 12, 30, 4);
    WindowRecord *cover = this->Make(2, r, 20, 10, 25, 20, BackingStoreNotUseful, 0x41, 1, false);
    WindowRecord *child = this->Make(3, w->drawable.id, 3, 8, 8, 6, BackingStoreNotUseful, 0x51);
    std::vector<Step> steps = {
        {"cover", [&] { this->Map(cover); }},
        {"draw under the cover", [&] { this->Fill(w, 0x33, 14, 3, 16, 16); }},
        {"move the cover", [&] { this->Move(cover, 3, 2); }},
        {"draw again", [&] { this->Fill(w, 0x34, 0, 0, 10, 30); }},
        {"uncover", [&] { this->Unmap(cover); }},
        {"move off screen", [&] { this->Move(w, -12, 30); }},
        {"draw off screen", [&] { this->Fill(w, 0x35, 0, 18, 30, 4); }},
        {"move back", [&] { this->Move(w, 6, 5); }},
        {"cover again", [&] { this->Map(cover); }},
        {"raise over the cover", [&] { this->Raise(w); }},
        {"lower under the cover", [&] { this->Raise(cover); }},
        {"unmap the child", [&] { this->Unmap(child); }},
        {"unmap", [&] { this->Unmap(w); }},
        {"draw while unmapped", [&] { this->Fill(w, 0x36, 4, 4, 6, 6); }},
        {"map", [&] { this->Map(w); }, true},
        {"uncover once more", [&] { this->Unmap(cover); }},
    };
    // Drawing while unmapped reaches only an Always window's store.
    RunSteps(this, w, 0x21, steps);
    this->clients[0].SetRequest(OpDestroyWindow, 0, {cover->drawable.id});
    ASSERT_EQ(HandleDestroyWindow(&this->clients[0].record), 0);
    this->clients[0].SetRequest(OpDestroyWindow, 0, {w->drawable.id});
    ASSERT_EQ(HandleDestroyWindow(&this->clients[0].record), 0);
    this->models.clear();
    this->ClearRoot();
  }
}

}  // namespace
}  // namespace backing_test
