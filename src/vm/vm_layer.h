// The vm layer's reset: every module of src/vm/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void vm_layer_reset();
