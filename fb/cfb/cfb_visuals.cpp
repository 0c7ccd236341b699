// The visuals a colour frame-buffer screen offers: the classes recorded per
// depth, the building of the screen's depth and visual arrays in a fixed
// class order, and the choice of the root depth and default visual.
#include <bit>

#include "allocator.h"
#include "cfb.h"
#include "options.h"
#include "resource.h"
#include "screen.h"

namespace {

// Classes wanted for each depth queue up on PendingVisualClasses, through cfbSetDepthVisualClasses
// or, when nothing was queued, through Guess from the pixmap formats. cfbBuildVisualLists counts
// the queue, allocates the depth and visual arrays, and drains the queue into them, one depth per
// node. FindDefault then picks the root depth and visual from the finished arrays. Classes must
// therefore be queued before the build, and a build leaves the queue empty whether it succeeds or
// fails.
struct PendingClasses {
  PendingClasses *next;
  int32_t depth;
  int32_t bitsPerRGB;
  uint32_t classSet;
  int32_t visualCount;
};
PendingClasses *PendingVisualClasses = nullptr;

// Visuals are created in this order within a depth, so it also settles the default when no class
// is asked for: the first entry present in the depth's set wins.
constexpr int VisualClassPreference[6] = {VisualPseudoColor, VisualDirectColor, VisualGrayScale,
                                          VisualStaticColor, VisualTrueColor,   VisualStaticGray};

void FreePending() {
  while (PendingClasses *node = PendingVisualClasses) {
    PendingVisualClasses = node->next;
    ServerFree(node);
  }
}

void FillVisual(VisualRecord *v, int visualClass, int depth, int bitsPerRGB) {
  *v = {};
  v->visualClass = static_cast<uint16_t>(visualClass);
  v->bitsPerRGBValue = static_cast<uint16_t>(bitsPerRGB);
  // The count is stored in 16 bits, so depths from 16 up get 65535; 1 << 16 would be cut to 0.
  v->colormapEntries = static_cast<uint16_t>(depth >= 16 ? 65535 : (1 << depth));
  v->planeCount = static_cast<uint16_t>(depth);
  v->visualId = FakeClientID(0);
  if (visualClass != VisualStaticColor && visualClass != VisualTrueColor && visualClass != VisualDirectColor) return;
  cfbVisualMasks(depth, &v->redMask, &v->greenMask, &v->blueMask);
  v->redOffset = std::countr_zero(v->redMask);
  v->greenOffset = std::countr_zero(v->greenMask);
  v->blueOffset = std::countr_zero(v->blueMask);
  // TrueColor and DirectColor are indexed per channel, so the count is that of the widest channel:
  // depth 16 gives 1 << 6 = 64. StaticColor keeps one entry per pixel value.
  if (visualClass != VisualStaticColor) v->colormapEntries = static_cast<uint16_t>(1u << ((depth + 2) / 3));
}

bool Guess(uint32_t bitsPerPixelSet, int bitsPerRGB) {
  for (int i = 0; i < ScreenTable.pixmapFormatCount; ++i) {
    int d = ScreenTable.pixmapFormats[i].depth, b = ScreenTable.pixmapFormats[i].bitsPerPixel;
    uint32_t set = 0;
    // Bit b - 1 of the set stands for b bits per pixel. 48 is bits 4 and 5, the X class numbers of
    // TrueColor and DirectColor. A format that is not selected is still queued with an empty set,
    // so its depth is listed without visuals.
    if (b >= 1 && b <= 32 && (bitsPerPixelSet >> (b - 1)) & 1) set = d > 10 ? 48 : d == 1 ? 1 : VisualClassAll;
    if (!cfbSetDepthVisualClasses(d, set, bitsPerRGB)) return false;
  }
  return true;
}

bool FindDefault(VisualRecord *visuals, int visualCount, DepthRecord *depths, int depthCount, int *rootDepth,
                 uint32_t *defaultVisual) {
  for (int d = 0; d < depthCount; ++d) {
    // A root depth of 0 means any depth will do; otherwise only the requested depth is searched.
    if (*rootDepth && depths[d].depth != *rootDepth) continue;
    for (int k = 0; k < depths[d].visualCount; ++k) {
      for (int v = 0; v < visualCount; ++v) {
        if (visuals[v].visualId != depths[d].visualIds[k]) continue;
        if (DefaultVisualClass < 0 || visuals[v].visualClass == DefaultVisualClass) {
          *rootDepth = depths[d].depth;
          *defaultVisual = visuals[v].visualId;
          return true;
        }
      }
    }
  }
  // Nothing asked for exists: the first depth and its first visual.
  if (depthCount == 0 || depths[0].visualCount == 0) return false;
  *rootDepth = depths[0].depth;
  *defaultVisual = depths[0].visualIds[0];
  return true;
}

}  // namespace

void cfbVisualMasks(int depth, uint32_t *red, uint32_t *green, uint32_t *blue) {
  // Red takes the lowest bits and the rounding favours red, then green: depth 8 splits 3, 3, 2
  // into masks 0x07, 0x38, 0xC0, and depth 16 splits 6, 5, 5.
  int r = (depth + 2) / 3, g = (depth - r + 1) / 2, b = depth - r - g;
  auto ones = [](int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; };
  *red = ones(r);
  *green = ones(g) << r;
  *blue = ones(b) << (r + g);
}

bool cfbSetDepthVisualClasses(int depth, uint32_t classSet, int bitsPerRGB) {
  auto *node = static_cast<PendingClasses *>(ServerAlloc(sizeof(PendingClasses)));
  if (!node) return false;
  *node = {nullptr, depth, bitsPerRGB, classSet, std::popcount(classSet & VisualClassAll)};
  // Appending keeps the depths in the order they were queued, which matters because FindDefault
  // falls back to the first one.
  PendingClasses **tail = &PendingVisualClasses;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return true;
}

bool cfbBuildVisualLists(VisualRecord **visualsOut, DepthRecord **depthsOut, int *visualCountOut,
                         int *depthCountOut, int *rootDepth, uint32_t *defaultVisual, uint32_t bitsPerPixelSet,
                         int bitsPerRGB) {
  if (!PendingVisualClasses && !Guess(bitsPerPixelSet, bitsPerRGB)) {
    FreePending();
    return false;
  }
  int depthCount = 0, visualCount = 0;
  for (PendingClasses *n = PendingVisualClasses; n; n = n->next) {
    ++depthCount;
    visualCount += n->visualCount;
  }
  auto *depths = static_cast<DepthRecord *>(ServerAllocZeroed(long(depthCount) * long(sizeof(DepthRecord))));
  auto *visuals = static_cast<VisualRecord *>(ServerAllocZeroed(long(visualCount) * long(sizeof(VisualRecord))));
  if (!depths || (!visuals && visualCount)) {
    ServerFree(depths);
    ServerFree(visuals);
    FreePending();
    return false;
  }
  *visualsOut = visuals;
  *depthsOut = depths;
  *visualCountOut = visualCount;
  *depthCountOut = depthCount;
  int d = 0, v = 0;
  while (PendingClasses *node = PendingVisualClasses) {
    DepthRecord &depth = depths[d++];
    depth.depth = static_cast<uint8_t>(node->depth);
    depth.visualCount = static_cast<uint16_t>(node->visualCount);
    depth.visualIds = nullptr;
    if (node->visualCount) {
      depth.visualIds = static_cast<uint32_t *>(ServerAlloc(long(node->visualCount) * 4));
      if (!depth.visualIds) {
        FreePending();
        return false;
      }
    }
    int k = 0;
    for (int c : VisualClassPreference) {
      // The classes accepted here must be the ones counted in visualCount, since k and v index
      // arrays sized from it.
      if (!((node->classSet >> c) & 1)) continue;
      FillVisual(&visuals[v], c, node->depth, node->bitsPerRGB);
      depth.visualIds[k++] = visuals[v++].visualId;
    }
    PendingVisualClasses = node->next;
    ServerFree(node);
  }
  // A screen without any visual cannot be brought up.
  return FindDefault(visuals, visualCount, depths, depthCount, rootDepth, defaultVisual);
}
