// The start-up layer's reset: every module of src/startup/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void startup_layer_reset();
