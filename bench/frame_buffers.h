// The benchmarks' frame buffers: one colour frame-buffer screen per pixel
// size, all set up in one generation as the server would, each with a
// 1024x768 screen pixmap over the emulated card's video memory and a GC on
// it, living for the whole run.
#pragma once
#include "cfb.h"
#include "gc.h"
#include "generation.h"
#include "mi_screen.h"
#include "privates.h"
#include "screen.h"
#include "window.h"
#include "platform/pc/video_memory.h"

namespace bench_frames {

constexpr int Width = 1024, Height = 768;

// The screens live for the whole run, one per pixel size, all set up in
// one generation as the server would.
struct FrameBuffers {
  WindowRecord *roots[MaxScreens] = {};
  FrameBuffers() {
    if (GenerationNumber == 0) GenerationNumber = 1;
    RootWindows = roots;
    ScreenTable.bitmapScanlinePad = 32;
    const PixmapFormat formats[] = {{1, 1, 32}, {8, 8, 32}, {16, 16, 32}, {32, 32, 32}};
    ScreenTable.pixmapFormatCount = 4;
    for (int i = 0; i < 4; i++) ScreenTable.pixmapFormats[i] = formats[i];
  }
  static FrameBuffers &Get() {
    static FrameBuffers buffers;
    return buffers;
  }
};

template <int PSZ>
struct FillTarget {
  VideoMemory video{size_t(8) << 20};
  ScreenRecord *screen = nullptr;
  PixmapRecord *frame = nullptr;
  GCRecord *gc = nullptr;

  static FillTarget &Get() {
    static FillTarget target;
    return target;
  }
  FillTarget() {
    FrameBuffers::Get();
    int index = NewScreen(
        [](int, ScreenRecord *s, int, char **) {
          s->PixmapHeaderSet = miPixmapHeaderSet;
          return cfbPrepareScreen<PSZ>(s);
        },
        0, nullptr);
    if (index < 0) return;
    screen = ScreenTable.screens[index];
    // The screen pixmap as the screen's resources make it: a header over
    // the frame buffer.
    frame = screen->CreatePixmap(screen, 0, 0, PSZ);
    if (!frame || !screen->PixmapHeaderSet(frame, Width, Height, PSZ, PSZ, Width * PSZ / 8, video.Bytes())) return;
    gc = NewScratchGC(screen, PSZ);
  }
  size_t Bytes() const { return size_t(frame->stride) * Height; }
};

}  // namespace bench_frames
