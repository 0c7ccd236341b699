// The procedures of the chosen chipset.  Until the probe chooses one, they
// do nothing, except the sequencer reset, which every VGA has.
#include "chipset_driver.h"
#include "core_utilities.h"
#include "vga_state.h"

int InterlaceKind = 0;

namespace {

void NoEnterLeave(int) {}
int NoInit(ModeLine *) { return 0; }
int NoValidMode(ModeLine *) { return 0; }
void *NoSave(void *state) { return state; }
void NoRestore(void *) {}
void NoAdjust(int, int) {}

}  // namespace

ChipsetProcs CurrentChipset = {
    .enterLeave = NoEnterLeave,
    .init = NoInit,
    .validMode = NoValidMode,
    .saveState = NoSave,
    .restoreState = NoRestore,
    .adjust = NoAdjust,
    .sequencerReset = vgaSequencerReset,
    .fbInit = DoNothingHook,
    .setRead = DoNothingHook,
    .setWrite = DoNothingHook,
    .setReadWrite = DoNothingHook,
};
