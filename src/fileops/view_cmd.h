// The view command (F10 and the View entry of the Analyze menu): the file of a duplicate
// list entry in the file viewer.
//
// view_command(entry) takes the entry index (the shell passes current_entry) and reports
// every failure with one message box; nothing else changes. Files inside archives are not
// extracted yet: they are answered as an extraction that could not run.
#pragma once

#include <cstdint>

#include "dupes/duplist.h"

void view_command(DupIndex entry);
