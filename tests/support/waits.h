// Waits for what a test expects, each with a time-out: they end as soon as it is there,
// instead of a pause that is long enough on a quiet machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Asks done again every pause_ms until it is true (true) or timeout_ms passed (false). The
// one pause between tries of the tests' waits is here.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000, int pause_ms = 2);

// Reads counter, which counts 18.2 ticks a second, until it is ticks past its first reading,
// holding each reading against the steady clock taken around it (a loaded machine that
// stalls the test between readings lets more time pass, never less). Empty when it got
// there within timeout_ms and never ran ahead of or behind the clock by more than a tick;
// else what went wrong.
std::string ticks_keep_pace(const std::function<uint32_t()>& counter, uint32_t ticks,
                            int timeout_ms = 5000);

// Waits until the coarse real-time clock, which the kernel stamps changes with, is past the
// last change of path (its modification and its status change; two seconds past for times
// in whole seconds): a listing of it read from then on is one that any later change shows
// to be old. False after timeout_ms.
bool wait_until_changes_settle(const std::string& path, int timeout_ms = 5000);
