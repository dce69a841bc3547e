// The winlib layer's reset: every module of src/winlib/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void winlib_layer_reset();
