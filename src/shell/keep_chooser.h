// The chooser of the copy G and /x= keep in each group (Setup, Copy to Keep; key O). The
// rule chosen is remembered in the user's settings file (keep=) for the next runs.
#pragma once

void keep_rule_chooser();
