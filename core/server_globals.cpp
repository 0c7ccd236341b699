// The generation counters and flags every layer reads.
#include "generation.h"

uint32_t GenerationNumber = 0;
uint32_t GenerationStopBits = 0;
bool YieldFlag = false;
