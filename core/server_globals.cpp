// The generation counters and flags every layer reads, and the screen
// saver's current settings, which take their defaults every generation.
#include "generation.h"
#include "screen_saver_settings.h"

uint32_t GenerationNumber = 0;
uint32_t GenerationStopBits = 0;
bool YieldFlag = false;

int32_t SaverTimeout = 600000;
int32_t SaverInterval = 600000;
int32_t SaverBlanking = 1;
int32_t SaverExposures = 1;
int32_t DefaultSaverExposures = 1;
ServerTime LastDeviceEventTime;
