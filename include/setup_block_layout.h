// The record sizes of the connection set-up block: its fixed part, and the
// pixmap format, screen (root), depth and visual records that follow the
// vendor string. Shared by the writer of the block and its byte swapper.
#pragma once

constexpr int SetupFixedBytes = 32;
constexpr int SetupFormatBytes = 8;
constexpr int SetupRootBytes = 40;
constexpr int SetupDepthBytes = 8;
constexpr int SetupVisualBytes = 24;
