/*
 * Resets the scan layer by calling each module's own reset; holds no state itself.
 */
#include "scan/scan_layer.h"

#include "scan/drives.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "scan/records.h"
#include "scan/scan.h"

void scan_layer_reset() {
    drives_reset();
    scan_filters_reset();
    mask_reset();
    records_reset();
    scan_reset();
}
