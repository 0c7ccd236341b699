// Drawing the same thing on the banked screen and on a pixmap in ordinary
// memory that start with the same random pixels: the 8-bit frame buffer
// draws the pixmap with the pixels the banked code lights on the screen,
// and switches no bank for it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "banked_screen.h"

namespace vga256_test {

// draw(drawable, screen) draws on the drawable with GCs for that screen.
template <class Draw>
void ExpectPixmapLikeScreen(std::mt19937 &rng, int stride, int rows, Draw draw) {
  BankedScreen s(0x1000, stride, rows);
  TestPixmap pixmap(&s.screen, stride, rows, 8);
  const std::vector<uint8_t> start = RandomBytes(size_t(stride) * rows, rng);
  s.Load(start);
  std::copy(start.begin(), start.end(), pixmap.Bytes());
  draw(&s.root->drawable, &s.screen);
  const int switches = s.BankSwitches();
  draw(&pixmap.pixmap.drawable, &s.screen);
  EXPECT_EQ(s.BankSwitches(), switches);
  ASSERT_EQ(s.Memory(), std::vector<uint8_t>(pixmap.Bytes(), pixmap.Bytes() + size_t(stride) * rows));
}

}  // namespace vga256_test
