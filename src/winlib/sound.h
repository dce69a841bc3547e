// Speaker and tick counter.
//
// Contract:
// - beep(frequency) waits about 5 ms in every case; it sounds the terminal bell (and counts
//   a tone) only when sound_enabled is not 0 and the frequency is 100 Hz or more. A call
//   with frequency 0 is a short pause.
// - elapsed_ticks() counts 18.2 ticks per second from the last elapsed_ticks_reset().
// - sound_reset() puts sound_enabled to 1, the tone count to 0 (tests).
#pragma once

#include <cstdint>

extern int16_t sound_enabled;

void beep(uint16_t frequency);
// The tone of every refused key and of message boxes.
inline constexpr uint16_t REFUSE_TONE = 2000;
inline void refuse_beep() {
    beep(REFUSE_TONE);
}
int beep_count();  // tones sounded since the last sound_reset()

uint32_t elapsed_ticks();
void elapsed_ticks_reset();

void sound_reset();
