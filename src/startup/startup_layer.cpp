#include "startup/startup_layer.h"

#include "startup/cmdline.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "startup/startup_window.h"

void startup_layer_reset() {
    startup_reset();
    startup_window_reset();
    cmdline_reset();
    config_reset();
}
