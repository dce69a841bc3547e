// The archive layer's reset: every module of src/archive/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void archive_layer_reset();
