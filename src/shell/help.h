// Context help. Context numbers 0 to 44.
#pragma once

void help_context(int context);
void help_topics();
void help_full_view();
