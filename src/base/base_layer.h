// The base layer's reset: every module of src/base/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void base_layer_reset();
