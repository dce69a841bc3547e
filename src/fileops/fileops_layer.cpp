#include "fileops/fileops_layer.h"

#include "fileops/delete.h"
#include "fileops/dos_shell.h"

void fileops_layer_reset() {
    delete_reset();
    dos_shell_reset();
}
