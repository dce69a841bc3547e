// The PC under ZEP: equipment word, single-floppy byte, interrupt vectors, break checking,
// the tick counter and the signals that stand for Ctrl-C, Ctrl-Z and the end of a session.
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "base/exit.h"
#include "dos/dos_internal.h"

namespace {

constexpr uint16_t EQUIPMENT_WORD = 0x0021;  // floppy present, one drive, 80x25 colour

// The module's state; dos_machine_reset assigns a fresh one (the end signal, which the
// signal handler sets, stays apart).
struct MachineState {
    uint8_t floppy_byte = 0;
    DosVector vectors[256] = {};
    bool break_check = true;
    bool tick_base_set = false;
    timespec tick_base{};
};
MachineState state;
volatile sig_atomic_t g_end_signal = 0;

void note_end(int sig) {
    g_end_signal = sig;
}

// The coarse clock (a few milliseconds fine) is plenty for 18.2 ticks a second and costs
// far less to read: progress polls read the ticks for every file a scan meets.
timespec now_monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return t;
}

}  // namespace

uint16_t dos_equipment_word() {
    return EQUIPMENT_WORD;
}

uint8_t dos_get_single_floppy_byte() {
    return state.floppy_byte;
}

void dos_set_single_floppy_byte(uint8_t value) {
    state.floppy_byte = value;
}

DosVector dos_get_vector(int number) {
    return number >= 0 && number < 256 ? state.vectors[number] : nullptr;
}

void dos_set_vector(int number, DosVector handler) {
    if (number >= 0 && number < 256) state.vectors[number] = handler;
}

void dos_set_break_check(bool on) {
    state.break_check = on;
}

uint32_t dos_ticks() {
    if (!state.tick_base_set) {
        state.tick_base = now_monotonic();
        state.tick_base_set = true;
    }
    timespec t = now_monotonic();
    int64_t us = (static_cast<int64_t>(t.tv_sec) - state.tick_base.tv_sec) * 1000000 +
                 (t.tv_nsec - state.tick_base.tv_nsec) / 1000;
    return static_cast<uint32_t>(static_cast<uint64_t>(us) * 182 / 10000000);
}

void dos_install_signal_handlers() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (int sig : {SIGINT, SIGTSTP, SIGQUIT}) sigaction(sig, &ign, nullptr);
    // No SA_RESTART: a blocking wait returns, so the key loop can end the process soon.
    struct sigaction end {};
    end.sa_handler = note_end;
    sigemptyset(&end.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                    SIGSTKFLT, SIGXCPU})
        sigaction(sig, &end, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &end, nullptr);
    // A closed pipe or a file-size limit makes the write fail with its error number
    // (EPIPE, EFBIG), which the writer reports, instead of ending ZEP on the spot.
    for (int sig : {SIGPIPE, SIGXFSZ}) sigaction(sig, &ign, nullptr);
    if (!state.tick_base_set) dos_ticks();
}

void dos_check_signals() {
    if (g_end_signal) program_exit(128 + g_end_signal);
}

bool dos_end_requested() {
    return g_end_signal != 0;
}

void dos_machine_reset() {
    state = MachineState{};
    g_end_signal = 0;
}
