// Driving a modal dialog from a test: steps played by the no-key handler.
#include "support/dialog_script.h"

#include "winlib/screen_backend.h"

namespace {

const std::vector<DialogStep>* dialog_steps = nullptr;
size_t dialog_next = 0;

void play_next_step() {
    if (dialog_next < dialog_steps->size()) (*dialog_steps)[dialog_next++]();
}

}  // namespace

int run_dialog(const std::function<void()>& dialog, const std::vector<DialogStep>& steps) {
    dialog_steps = &steps;
    dialog_next = 0;
    screen_set_no_key_handler(play_next_step);
    dialog();
    screen_set_no_key_handler(nullptr);
    dialog_steps = nullptr;
    return int(dialog_next);
}
