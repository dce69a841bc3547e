// Context help. Context numbers 0 to 44.
#pragma once

#include "base/report.h"

// help_context (base/report.h) reaches help_show_context through the installed reporter.
void help_show_context(int context);
void help_topics();
void help_full_view();
