// The dupes layer's reset: every module of src/dupes/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void dupes_layer_reset();
