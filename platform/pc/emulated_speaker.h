// The PC speaker: channel 2 of the timer chip (port 0x43 takes the mode,
// 0x42 the divisor, low byte first) drives it while bits 0 (the timer's
// gate) and 1 (the speaker's data) of port 0x61 are set.  Silent on the
// host; what it would sound is kept for whoever asks.
#pragma once
#include <cstdint>

constexpr uint16_t TimerChannel2Port = 0x42;
constexpr uint16_t TimerModePort = 0x43;
constexpr uint16_t SpeakerControlPort = 0x61;
constexpr uint32_t TimerInputHertz = 1193182;

// Puts the timer channel and the control port on the bus (idempotent).
void InstallEmulatedSpeaker();
// The tone sounding now in hertz, 0 when the speaker is quiet.
uint32_t PcSpeakerTone();
// How many tones have been started since power-on.
uint32_t PcSpeakerTonesStarted();
