// The emulated PC's physical address space as the program sees it: a
// reserved range in which devices back the physical ranges they decode.
// Unbacked physical addresses stay inaccessible.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pc/video_memory.h"

// Backs [physical, physical + length) with video memory from offset on.
// Re-backing a range (a bank switch) replaces the pages in place.
void BackPhysicalRange(uint32_t physical, size_t length, const VideoMemory &memory, size_t offset,
                       VideoMemory::Paging paging = VideoMemory::Paging::OnFirstTouch);
// Makes the range inaccessible again and forgets it.
void ReleasePhysicalRange(uint32_t physical, size_t length);
