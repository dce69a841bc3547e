// Whether the terminal type that TERM names is one ZEP can drive, asked of terminfo alone:
// no screen is set up and nothing is written to the terminal.
#pragma once

#include <string>

// "" when ZEP can drive the type (it is known and can place the cursor); otherwise one
// line saying why not (TERM unset, unknown here, no cursor addressing), its control
// characters escaped.
std::string terminal_type_refusal(int out_fd);
