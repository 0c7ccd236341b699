// The chipset drivers in the order the screen probe tries them, and the
// name the accepting driver gives the screen's chipset.
#include "chipset_driver.h"

#include <cstring>

#include "screen_driver.h"

ChipsetDriver *const ChipsetDriverList[] = {&VesaChipset, &GenericChipset, nullptr};

void NameAcceptedChipset(const char *name) {
  char *&chipset = SvgaScreenDriver.chipset;
  if (chipset)
    std::memcpy(chipset, name, std::strlen(name) + 1);
  else
    chipset = const_cast<char *>(name);
}
