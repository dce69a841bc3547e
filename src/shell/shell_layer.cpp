/*
 * Resets the shell modules one after another, beginning with the screen, whose reset closes the
 * catalog windows.
 */
#include "shell/shell_layer.h"

#include "shell/dupwin.h"
#include "shell/help.h"
#include "shell/law_editors.h"
#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/screen.h"

void shell_layer_reset() {
    screen_reset();
    messages_reset();
    dupwin_reset();
    menus_reset();
    law_editors_reset();
    help_reset();
}
