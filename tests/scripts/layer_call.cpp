// A file of the scan layer, for the link test: it calls up into the shell when
// ZEP_CALL_UP is defined, else down into dos. Linked as a layer probe is (the scan library
// and the layers beneath it), only the downward call builds.
#include "dos/dos.h"
#include "scan/mask.h"
#ifdef ZEP_CALL_UP
#include "shell/messages.h"
#endif

void layer_call() {
    mask_reset();
#ifdef ZEP_CALL_UP
    messages_install();
#else
    dos_reset();
#endif
}
