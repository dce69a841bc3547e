/*
 * Hands the layer's reset to vm_reset_all and holds no state itself.
 */
#include "vm/vm_layer.h"

#include "vm/vm.h"

void vm_layer_reset() {
    vm_reset_all();
}
