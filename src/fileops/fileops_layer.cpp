/*
 * Resets the layer by calling each stateful module's own reset in turn.
 */
#include "fileops/fileops_layer.h"

#include "fileops/copies.h"
#include "fileops/delete.h"
#include "fileops/dos_shell.h"
#include "fileops/tag_groups.h"

void fileops_layer_reset() {
    copies_reset();
    delete_reset();
    dos_shell_reset();
    tag_groups_reset();
}
