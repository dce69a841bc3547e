// Help: context pages, the topics list and the full-help viewer. The help pages are not
// written yet, so every request is refused with the beep of a key without meaning.
#include "shell/help.h"

#include "winlib/sound.h"

void help_show_context(int context) {
    (void)context;
    refuse_beep();
}

void help_topics() {
    refuse_beep();
}

void help_full_view() {
    refuse_beep();
}
