// The list output layer's reset: every module of src/listout/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void listout_layer_reset();
