// The dos layer's reset: every module of src/dos/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void dos_layer_reset();
