// The monitor: what a video card shows, as a picture.  It follows the card's
// mode, line stride, display start, DAC (at 8 bits per pixel), blanking and
// sync; a blanked or unsynchronised display is black.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/video_card.h"

struct MonitorPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
  std::string mode;          // "text" or WIDTHxHEIGHTxBPP
  std::string display;       // "on", "blanked" or "off" (no sync: powered down)
};

MonitorPicture RenderMonitorPicture(const ScanoutState &state);
// Writes the picture as a PNG (through a temporary file renamed into
// place, so readers never see half a picture).  The mode and display state
// go into text chunks "Mode" and "Display".  False on failure.
bool WriteMonitorPng(const MonitorPicture &picture, const char *path);
