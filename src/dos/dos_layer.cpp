#include "dos/dos_layer.h"

#include "dos/dos.h"
#include "dos/run_folder.h"

void dos_layer_reset() {
    // dos_reset also resets the layer's own parts (paths, caches, searches, files,
    // children, environment, machine, errors, bulk reads) and ends a read-ahead.
    dos_reset();
    dos_run_folder_reset();
}
