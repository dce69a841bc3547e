/*
 * Chains the resets of the four stateful base modules; none reads another's state, so their order
 * is free.
 */
#include "base/base_layer.h"

#include "base/exit.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"

void base_layer_reset() {
    exit_reset();
    globals_reset();
    report_reset();
    settings_reset();
}
