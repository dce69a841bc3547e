// The viewer layer's reset: every module of src/viewer/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void viewer_layer_reset();
