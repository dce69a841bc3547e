// Reporters for tests that watch or steer what the engine reports (base/report.h).
#pragma once

#include "base/report.h"

// The Reporter that overrides sets, every member it leaves out (nullptr) doing nothing and
// returning 0. Written with the members' names:
//     static const Reporter esc_at_poll = reporter_with({.progress_poll = [] { ... }});
Reporter reporter_with(Reporter overrides);
