// Speaker tones (the terminal bell) and the elapsed-tick counter.
#include "winlib/sound.h"

#include <cerrno>
#include <ctime>

#include "dos/dos.h"
#include "winlib/screen_backend.h"

int16_t sound_enabled = 1;

namespace {

constexpr long TONE_NANOSECONDS = 5'000'000;  // every tone lasts about 5 ms
// The module's state beside sound_enabled; sound_reset assigns a fresh one.
struct SoundState {
    int tones = 0;           // tones sounded
    uint32_t tick_base = 0;  // the tick count elapsed_ticks counts from
};
SoundState state;

void wait_tone_length() {
    timespec t{0, TONE_NANOSECONDS};
    // nanosleep() writes the time still left back into t, so a wait cut short by a signal goes on
    // with the remainder instead of starting over.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

void beep(uint16_t frequency) {
    if (frequency >= 100 && sound_enabled != 0) {
        ++state.tones;
        screen_backend_bell();
    }
    wait_tone_length();
}

int beep_count() {
    return state.tones;
}

uint32_t elapsed_ticks() {
    return dos_ticks() - state.tick_base;
}

void elapsed_ticks_reset() {
    state.tick_base = dos_ticks();
}

void sound_reset() {
    sound_enabled = 1;
    state = SoundState{.tick_base = dos_ticks()};
}
