#include "startup/startup_layer.h"

#include "startup/config.h"

void startup_layer_reset() {
    config_reset();
}
