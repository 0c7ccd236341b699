// The VGA sequencer reset: synchronous reset stops the display while the
// clock or memory mode changes.
#include "platform/dos/dpmi.h"
#include "vga_state.h"

void vgaSequencerReset(int run) { outportw(VgaSequencerPort, run ? 0x0300 : 0x0100); }
