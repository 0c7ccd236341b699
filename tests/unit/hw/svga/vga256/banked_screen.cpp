// The banked test bench: emulated video memory behind a swapping window.
#include "banked_screen.h"

#include <algorithm>
#include <cstring>

#include "address_model.h"
#include "allocator.h"
#include "bank.h"
#include "cfb.h"
#include "chipset_driver.h"
#include "mi_gc.h"
#include "mi_screen.h"
#include "privates.h"
#include "vga256.h"
#include "window.h"

namespace vga256_test {

namespace {
// Emulates banked video memory for drawing tests. vram_ holds the whole memory and a window holds
// a copy of one bank, so stores stay in the window until a bank switch or a call to Memory()
// writes them back. The chipset hooks are static and find the bench through active_, and the
// constructor changes globals that the destructor restores, so one bench must be gone before the
// next is built. Tests draw through a TestGC and compare Memory() with a per-pixel model.
constexpr uint8_t GuardByte = 0xCD;
ChipsetProcs savedChipset;
}  // namespace

BankedScreen *BankedScreen::active_ = nullptr;

// The four low bits of f are a truth table indexed by the inverted source and destination bits: 1
// and 1 read bit 0, 0 and 0 read bit 3. With f = 6, bits 1 and 2 are set, so the result is 1 where
// the two differ, an xor. Bits outside planeMask keep their destination value.
uint8_t RopByte(unsigned f, uint8_t s, uint8_t d, uint8_t planeMask) {
  uint8_t r = 0;
  for (int bit = 0; bit < 8; ++bit) {
    int sb = (s >> bit) & 1, db = (d >> bit) & 1;
    r |= uint8_t(((f >> (((1 - sb) << 1) | (1 - db))) & 1) << bit);
  }
  return uint8_t((r & planeMask) | (d & ~planeMask));
}

void BankedScreen::WriteBack(Window &w) {
  std::memcpy(vram_.data() + size_t(w.bank) * bankSize, w.Bytes(), bankSize);
}

// Only the write window is ever written; the read window is refreshed
// whenever video memory under it may have changed.
void BankedScreen::Show(Window &w, int bank) {
  // A window already on the bank is neither copied nor counted, so BankSwitches() counts real
  // changes.
  if (bank == w.bank) return;
  if (&w == &write_) {
    // The old bank is saved before the copy below overwrites its bytes, or stores made through the
    // window would be lost.
    WriteBack(write_);
    if (twoWindows_ && read_.bank == write_.bank) std::memcpy(read_.Bytes(), write_.Bytes(), bankSize);
  } else if (write_.bank == bank) {
    // The read window loads from vram_, which lacks stores still held in a write window on the
    // same bank.
    WriteBack(write_);
  }
  std::memcpy(w.Bytes(), vram_.data() + size_t(bank) * bankSize, bankSize);
  w.bank = bank;
  ++switches_;
}

void BankedScreen::Select(int bank) {
  active_->Show(active_->write_, bank);
  if (active_->twoWindows_) active_->Show(active_->read_, bank);
}
void BankedScreen::SelectRead(int bank) { active_->Show(active_->read_, bank); }
void BankedScreen::SelectWrite(int bank) { active_->Show(active_->write_, bank); }

BankedScreen::BankedScreen(size_t bank, int rowStride, int rows, Windows windows)
    : bankSize(bank), stride(rowStride), height(rows), twoWindows_(windows == Windows::ReadAndWrite) {
  active_ = this;
  const size_t bytes = size_t(stride) * height;
  // Rounds the screen up to whole banks, so its last bank can be copied in full, and adds a spare
  // one. 1000 x 100 pixels in 4096-byte banks take 25, giving 26.
  vram_.assign((bytes + bankSize - 1) / bankSize * bankSize + bankSize, 0);
  for (Window *w : {&write_, &read_}) {
    w->storage.assign(GuardBytes + bankSize + GuardBytes, GuardByte);
    std::fill(w->storage.begin() + GuardBytes, w->storage.begin() + GuardBytes + bankSize, 0);
  }
  savedChipset = CurrentChipset;
  savedTwoBankWindows_ = TwoBankWindows;
  CurrentChipset.setReadWrite = Select;
  // With one window a read select must move the window that writes use, so all three hooks are the
  // same function.
  CurrentChipset.setRead = twoWindows_ ? SelectRead : Select;
  CurrentChipset.setWrite = twoWindows_ ? SelectWrite : Select;
  TwoBankWindows = twoWindows_;
  // Comes after TwoBankWindows is set, because the choice of box copier depends on it.
  vga256InstallSpeedUps(0);
  vgaBankForgetWindow();  // a fresh window: what an earlier bench showed is gone
  WriteBank = ReadBank = 0;  // and the window shows bank 0, as the bank numbers say
  // Finds log2 of the bank size, 12 for 4096. BankMask is right only if bankSize is a power of
  // two.
  int shift = 0;
  while ((size_t(1) << shift) < bankSize) ++shift;
  BankShift = shift;
  BankMask = bankSize - 1;
  SegmentSize = bankSize;
  WriteWindowBottom = write_.Bytes();
  WriteWindowTop = write_.Bytes() + bankSize;
  Window &reading = twoWindows_ ? read_ : write_;
  ReadWindowBottom = reading.Bytes();
  ReadWindowTop = reading.Bytes() + bankSize;
  screen.index = 0;
  screen.width = uint16_t(stride);
  screen.height = uint16_t(rows);
  screenPixmap.drawable.type = DrawablePixmap;
  screenPixmap.drawable.depth = 8;
  screenPixmap.drawable.bitsPerPixel = 8;
  screenPixmap.drawable.width = uint16_t(stride);
  screenPixmap.drawable.height = uint16_t(rows);
  screenPixmap.drawable.screen = &screen;
  screenPixmap.stride = stride;
  screenPixmap.pixels = BankTag();
  screen.layerPrivate = &screenPixmap;
  screen.CreatePixmap = cfb8CreatePixmap;
  screen.FreePixmap = cfb8FreePixmap;
  screen.CreateGC = vga256CreateGC;
  screen.GetSpans = vga256GetSpans;
  screen.pixmapRecordSize = sizeof(PixmapRecord);
  screen.gcRecordSize = sizeof(GCRecord);
  ReserveGCPrivate(&screen, 0, sizeof(cfbGCPrivate));
  screen.PixmapHeaderSet = miPixmapHeaderSet;
  PadInfo[1] = {31, 5, 2};
  PadInfo[8] = {3, 2, 2};
  root = static_cast<WindowRecord *>(calloc(1, sizeof(WindowRecord)));
  root->drawable.type = DrawableWindow;
  root->drawable.depth = 8;
  root->drawable.bitsPerPixel = 8;
  root->drawable.width = uint16_t(stride);
  root->drawable.height = uint16_t(rows);
  root->drawable.screen = &screen;
  RegionBox all = {0, 0, int16_t(stride), int16_t(rows)};
  miRegionInitInPlace(&root->clipList, &all, 1);
  miRegionInitInPlace(&root->borderClip, &all, 1);
  miSetGCPrivateIndex(0);
  // TestGC puts its cfbGCPrivate in words[0], so this index has to be 0.
  cfbGCIndex = 0;
}

BankedScreen::~BankedScreen() {
  if (screen.scratchPixmap) screen.FreePixmap(screen.scratchPixmap);
  ServerFree(screen.gcPrivateSizes);
  miRegionRelease(&root->clipList);
  miRegionRelease(&root->borderClip);
  free(root);
  CurrentChipset = savedChipset;
  TwoBankWindows = savedTwoBankWindows_;
  // Picks the procedures again now that TwoBankWindows has its earlier value.
  vga256InstallSpeedUps(0);
  active_ = nullptr;
}

std::vector<uint8_t> BankedScreen::Memory() {
  // The latest stores may exist only in the write window. The result leaves out the padding after
  // the last row.
  WriteBack(write_);
  return std::vector<uint8_t>(vram_.begin(), vram_.begin() + long(stride) * height);
}

void BankedScreen::Load(const std::vector<uint8_t> &pixels) {
  std::copy(pixels.begin(), pixels.end(), vram_.begin());
  // Both windows are refilled without a write-back, so earlier stores are dropped, and no switch
  // is counted.
  for (Window *w : {&write_, &read_}) std::memcpy(w->Bytes(), vram_.data() + size_t(w->bank) * bankSize, bankSize);
}

bool BankedScreen::GuardsIntact() const {
  for (const Window *w : {&write_, &read_})
    for (size_t i = 0; i < GuardBytes; ++i)
      if (w->storage[i] != GuardByte || w->storage[GuardBytes + bankSize + i] != GuardByte) return false;
  return true;
}

TestGC::TestGC(ScreenRecord *screen, const std::vector<RegionBox> &clipBoxes) {
  gc.screen = screen;
  gc.depth = 8;
  gc.function = GXcopy;
  gc.planeMask = 0xFF;
  gc.fillStyle = FillSolid;
  gc.tileHoldsPixel = 1;
  // The GC points into this object, here and at compositeClip, so a TestGC must stay where it was
  // built.
  words[0] = &priv;
  gc.privates = words;
  BoxRegion *r = RegionOf(clipBoxes);
  clip = *r;
  // Frees just the region header: its contents were copied into clip, which the destructor
  // releases.
  ServerFree(r);
  priv.compositeClip = &clip;
  SetRop(GXcopy, 0, 0xFF);
}

TestGC::~TestGC() { miRegionRelease(&clip); }

void TestGC::SetRop(unsigned function, uint32_t foreground, uint32_t planeMask) {
  gc.function = uint8_t(function);
  gc.foreground = foreground;
  gc.planeMask = planeMask;
  priv.rrop = uint8_t(cfb8RopToAndXor(function, foreground, planeMask, &priv.andWord, &priv.xorWord));
}

TestPixmap::TestPixmap(ScreenRecord *screen, int width, int height, int depth) {
  // Rows are padded to 32 bits: 301 pixels of depth 8 take 304 bytes, and 100 of depth 1 take 16.
  const int stride = depth == 1 ? (width + 31) / 32 * 4 : (width * 8 + 31) / 32 * 4;
  words.assign(size_t(stride) / 4 * height + 1, 0);
  pixmap.drawable.type = DrawablePixmap;
  pixmap.drawable.depth = uint8_t(depth);
  pixmap.drawable.bitsPerPixel = uint8_t(depth == 1 ? 1 : 8);
  pixmap.drawable.width = uint16_t(width);
  pixmap.drawable.height = uint16_t(height);
  pixmap.drawable.screen = screen;
  pixmap.stride = stride;
  pixmap.pixels = words.data();
}

ModelScreen::ModelScreen(size_t bank, int stride, int rows, std::mt19937 &rng, std::vector<RegionBox> clip,
                         Windows windows)
    : s(bank, stride, rows, windows),
      model(RandomBytes(size_t(stride) * rows, rng)),
      t(&s.screen, clip.empty() ? std::vector<RegionBox>{{0, 0, int16_t(stride), int16_t(rows)}} : clip) {
  // Screen and model start out equal, so a later difference comes from the drawing.
  s.Load(model);
  s.root->realized = 1;
  t.gc.ops = &vga256PlainOps;
}

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937 &rng) {
  std::vector<uint8_t> v(n);
  for (auto &b : v) b = uint8_t(rng());
  return v;
}

BoxRegion *RegionOf(const std::vector<RegionBox> &boxes) {
  BoxRegion *r = miRegionNew(nullptr, 0);
  // Uniting one box at a time lets the boxes come in any order or overlap. The caller owns the
  // result.
  for (RegionBox b : boxes) {
    BoxRegion *one = miRegionNew(&b, 1);
    miRegionUnite(r, r, one);
    miRegionFree(one);
  }
  return r;
}

bool InRegion(const std::vector<RegionBox> &boxes, int x, int y) {
  // Boxes are half-open: x2 and y2 lie outside. An empty list contains no point.
  for (const RegionBox &b : boxes)
    if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return true;
  return false;
}

}  // namespace vga256_test
