/*
 * Forwards the layer's reset to viewer_reset, which clears view state and windows.
 */
#include "viewer/viewer_layer.h"

#include "viewer/viewer.h"

void viewer_layer_reset() {
    viewer_reset();
}
