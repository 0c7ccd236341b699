// Start-up and clean-up of the operating-system layer, once per generation
// and at the end of the program.
#pragma once

void InitOsLayer();
void CleanUpOsLayer();
