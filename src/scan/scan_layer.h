// The scan layer's reset: every module of src/scan/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void scan_layer_reset();
