/*
 * Chains three module resets; law_programs.cpp holds no state between calls, so needs none.
 */
#include "archive/archive_layer.h"

#include "archive/list_runs.h"
#include "archive/reader.h"
#include "archive/runner.h"

void archive_layer_reset() {
    runner_reset();
    list_runs_reset();
    reader_reset();
}
