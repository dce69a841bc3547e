// The console of base/report.h on this screen and keyboard: how a child program gets the
// terminal and gives it back, and how the engine asks for a key.
//
// Contract:
// - WINLIB_CONSOLE implements every operation of the Console (base/report.h); the shell
//   installs it with console_install() (messages_install does).
// - Lending saves the whole screen into a copy of its own and blanks it; taking back puts
//   the copy back and frees it. keep / put_back use a second copy, so a captured run
//   inside a kept screen and a lent screen never share one.
// - console_screen_reset() frees both copies (tests).
#pragma once

#include "base/report.h"

extern const Console WINLIB_CONSOLE;

void console_screen_reset();
