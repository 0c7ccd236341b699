// The procedures of the chosen chipset driver as the screen driver and the
// bank entry points call them.  Before a chipset is chosen every procedure
// does nothing, except the sequencer reset, which is the plain VGA one.
#pragma once

struct ModeLine;

using ChipsetBankProc = void (*)(int bank);

struct ChipsetProcs {
  void (*enterLeave)(int enter);
  int (*init)(ModeLine *mode);
  int (*validMode)(ModeLine *mode);
  void *(*saveState)(void *state);
  void (*restoreState)(void *state);
  void (*adjust)(int x, int y);
  void (*sequencerReset)(int run);
  void (*fbInit)();
  ChipsetBankProc setRead;
  ChipsetBankProc setWrite;
  ChipsetBankProc setReadWrite;
};

extern ChipsetProcs CurrentChipset;

// The procedures that do nothing, one per procedure shape.
void DoNothingHook();
void DoNothingBankHook(int bank);
