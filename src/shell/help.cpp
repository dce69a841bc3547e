// Help: context pages, the topics list and the full-help viewer. The help pages are not
// written yet, so every request is refused with the beep of a key without meaning.
#include "shell/help.h"

#include "winlib/sound.h"

void help_context(int context) {
    (void)context;
    beep(2000);
}

void help_topics() {
    beep(2000);
}

void help_full_view() {
    beep(2000);
}
