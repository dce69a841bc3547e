// The shell layer's reset: every module of src/shell/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void shell_layer_reset();
