// Server generation state shared by the core, the OS layer and the devices.
#pragma once
#include <cstdint>

extern uint32_t GenerationNumber;
// Why the current generation is ending: bit 0 reset, bit 1 terminate, bit 2
// a change of client priorities.
extern uint32_t GenerationStopBits;
constexpr uint32_t GenerationStopReset = 1u << 0;
constexpr uint32_t GenerationStopTerminate = 1u << 1;
constexpr uint32_t GenerationStopPriority = 1u << 2;
// Set to make the dispatcher leave the current client (and check the stop
// bits) after the request it is serving.
extern bool YieldFlag;

int ServerMain(int argc, char **argv);
// One whole server generation, from its set-up to its tear-down: true when
// it ended with a reset, false with a terminate.
bool RunServerGeneration();
