/*
 * Chains the resets of four dupes modules in a fixed order, duplist first.
 */
#include "dupes/dupes_layer.h"

#include "dupes/class_members.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"

void dupes_layer_reset() {
    duplist_reset();
    sort_reset();
    content_reset();
    class_members_reset();
}
