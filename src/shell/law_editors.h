// The settings editors of the external programs: the archive-definition editor (key A,
// Setup "Archive Laws") and the compare-program settings editor (key C, "FC.EXE Laws").
//
// Contract:
// - Both edit their fields one after another: Enter stores a field's value when it passes
//   its check and goes on to the next field; Up and Down go to the previous or next field
//   (wrapping), leaving the stored value as it was; Esc (or a Ctrl key) ends the editor.
// - Program fields store the full DOS path find_program finds; parameter fields must hold
//   their placeholders and store their order word and converted template with them.
// - Leaving an editor always rewrites ZEP.SAV through the saver given at start-up.
#pragma once

#include <cstdint>

#include "winlib/window.h"

// The chooser of the ten definitions: Up and Down (wrapping), Enter edits the one under
// the bar and comes back to the chooser, Esc leaves it.
void archive_law_editor();
// Edits definition index (0..9) directly: what archive_law_editor does once it is chosen.
void archive_law_edit(int index);
void compare_law_editor();

// Field editing shared by both editors (window and key-line row of the editor in use).
// Results: 0 the user went to another field, 1 the user ended the editor.
int edit_program_field(char* stored, int column, int row);
int edit_params_field(char* template_buffer, char* stored, uint16_t* order, int column, int row,
                      int required);
int law_field_event(int event);
void law_field_help();

// The routine that writes ZEP.SAV when an editor ends (start-up gives save_settings).
void law_editors_set_saver(int (*saver)());
void law_editors_reset();
