/*
 * Completes a partly filled Reporter so that each of its callbacks can be called without a null
 * check. Members that are already set stay as they are, and the work is done on a copy, so the
 * caller's object does not change.
 */
#include "support/reporter.h"

// A member added to Reporter needs its no-op below.
static_assert(sizeof(Reporter) == 15 * sizeof(void (*)()));

Reporter reporter_with(Reporter r) {
    // Lambdas without captures convert to plain function pointers. An override is such a pointer
    // too, so any state it needs must be static or global.
    if (r.status_line == nullptr) r.status_line = [](const char*) {};
    if (r.status_line_second == nullptr) r.status_line_second = [](const char*) {};
    if (r.msg_box == nullptr) r.msg_box = [](const char*) { return 0; };
    if (r.progress_open == nullptr) r.progress_open = [] {};
    if (r.progress_poll == nullptr) r.progress_poll = [] { return 0; };
    if (r.progress_message == nullptr) r.progress_message = [](const char*) {};
    if (r.progress_hide == nullptr) r.progress_hide = [] {};
    if (r.status_refresh == nullptr) r.status_refresh = [] {};
    if (r.status_refresh_dirs == nullptr) r.status_refresh_dirs = [] {};
    if (r.status_refresh_files == nullptr) r.status_refresh_files = [] {};
    if (r.status_refresh_counts == nullptr) r.status_refresh_counts = [] {};
    if (r.status_show_disk == nullptr) r.status_show_disk = [] {};
    if (r.help_context == nullptr) r.help_context = [](int) {};
    if (r.msg_box_memory == nullptr) r.msg_box_memory = [](const char*) { return 0; };
    if (r.flush == nullptr) r.flush = [] {};
    return r;
}
