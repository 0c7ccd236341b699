// The chipset drivers in the order the screen probe tries them.
#include "chipset_driver.h"

ChipsetDriver *const ChipsetDriverList[] = {&VesaChipset, &GenericChipset, nullptr};
