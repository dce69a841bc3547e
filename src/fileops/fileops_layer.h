// The file operations layer's reset: every module of src/fileops/ back to its start state.
// Tests call it through the fixture's engine_reset_modules, top layer first.
#pragma once

void fileops_layer_reset();
