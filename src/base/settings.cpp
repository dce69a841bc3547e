/*
 * Keeps the single Settings object, which callers read and change in place through a reference.
 */
#include "base/settings.h"

namespace {

Settings current;

}  // namespace

Settings& settings() {
    return current;
}

void settings_reset() {
    // Assigns into the same object, so references already handed out stay valid and see the
    // defaults.
    current = Settings{};
}
