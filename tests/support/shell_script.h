// Driving the interactive shell from a test.
//
// run_shell_script runs shell_run() with a no-key handler that plays the steps: whenever
// the program needs a key and the key queue is empty, the next step runs. A step looks at
// the screen or the program state and pushes the keys that come next. When the steps are
// used up, Alt-X and 'y' end the shell; if the shell still wants keys after a few such
// endings the test fails and the process stops (a test must never hang).
//
// ShellTest is EngineTest (every layer reset, then the start-up steps: fixture drives,
// windows, stores, main screen) with helpers to read the screen and to scan and group.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

using ShellStep = std::function<void()>;

// Runs shell_run once with the steps; returns how many steps ran.
int run_shell_script(const std::vector<ShellStep>& steps);

// Screen reads: the character byte and attribute of a cell, and count cells as UTF-8.
uint8_t screen_char(int column, int row);
uint8_t screen_attr(int column, int row);
std::string screen_text(int column, int row, int count);
// True when every one of count cells from (column, row) has the attribute.
bool screen_attr_run(int column, int row, int count, uint8_t attr);

class ShellTest : public EngineTest {
   protected:
    // Passes the first entry of the run (Begin Scan from the Help menu), scans the
    // selected drives and groups them by name, as the main driver does. The menus are
    // left closed, so the next shell_run starts in the duplicate window.
    void scan_and_group();
    // The same, grouped by contents (Alias mode), as the main driver does for it.
    void scan_and_group_by_contents();
};
