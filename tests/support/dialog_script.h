// Driving a modal dialog from a test: steps played whenever it waits for a key.
//
// run_dialog calls `dialog` with a no-key handler that runs the next step each time the
// key queue is empty; a step reads the screen and pushes the next keys. When the steps
// are used up the handler returns without a key, which reads as Esc, so every dialog
// backs out and a test never hangs.
#pragma once

#include <functional>
#include <vector>

using DialogStep = std::function<void()>;

// Runs dialog once with the steps; returns how many steps ran.
int run_dialog(const std::function<void()>& dialog, const std::vector<DialogStep>& steps);
