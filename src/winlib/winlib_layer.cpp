#include "winlib/winlib_layer.h"

#include "winlib/interrupts.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/window.h"

void winlib_layer_reset() {
    interrupts_reset();
    // The screen: console copies, video, keyboard and sound.
    screen_reset_for_tests();
    win_reset();
    keyboard_reset();
}
