/*
 * Resets the list file first, then the JSON and CSV lists.
 */
#include "listout/listout_layer.h"

#include "listout/csv_list.h"
#include "listout/json_list.h"
#include "listout/listfile.h"

void listout_layer_reset() {
    listfile_reset();
    json_list_reset();
    csv_list_reset();
}
