// The scan-mask dialog (F3): edits the mask of the next scan.
#pragma once

// 1 when a new mask was accepted, 0 when the dialog was cancelled. An invalid mask is
// refused with a beep and the field offers the old mask again.
int mask_dialog();
