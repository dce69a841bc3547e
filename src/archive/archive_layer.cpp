#include "archive/archive_layer.h"

#include "archive/runner.h"

void archive_layer_reset() {
    runner_reset();
}
