// The archive-definition editor and its chooser of the ten definitions.
// Art rows show the windows as they appear; the letters under them are the colours (the
// editor takes its colours from its art: editor_image).
#include "shell/images.h"

// clang-format off

// Archive-definition editor: name, masks and Enabled on row 1, the four laws (program and
// parameters) on rows 3 to 10, Screen on row 11; row 13, under the frame, is the key line.
// The definition's number is written into the title when the window is shown.
const ScreenImage& image_law_editor() {
    static const ScreenImage image = editor_image(
        {
            "┌────────────────────────────── Archive Law ───────────────────────────────┐",
            "│ Name                 Mask             Ext        Enabled                 │",
            "│                                                                          │",
            "│ List                                                                     │",
            "│ Opts                                                                     │",
            "│ Del                                                                      │",
            "│ Opts                                                                     │",
            "│ Extr                                                                     │",
            "│ Opts                                                                     │",
            "│ Add                                                                      │",
            "│ Opts                                                                     │",
            "│ Screen                                                                   │",
            "└──────────────────────────────────────────────────────────────────────────┘",
            "                                                                            ",
        });
    return image;
}

// Chooser of the ten archive definitions: one row each (number, name, masks, Enabled)
// under a heading; the key line under the frame.
const ScreenImage& image_law_chooser() {
    // Rows 3 to 12 hold the ten definitions, so definition n, counted from 0, is on row 3 + n: the
    // last, n = 9, lands on row 12, directly above the border on row 13. An eleventh would
    // overwrite that border unless a row is added to both the art and the colours. The heads start
    // at columns 2, 6, 20 and 35, so a name has at most 13 cells if a blank is to remain before
    // Files.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌──────────────── Archive Laws ────────────────┐",
            "│ No  Name          Files          Enabled     │",
            "├──────────────────────────────────────────────┤",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "│                                              │",
            "└──────────────────────────────────────────────┘",
            "   Enter-Edit     Esc-Done     F1-Help          ",
        },
        {
            "fffffffffffffffffttttttttttttttfffffffffffffffff",
            "ffttffttttfffffffffftttttfffffffffftttttttffffff",
            "ffffffffffffffffffffffffffffffffffffffffffffffff",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "frrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrf",
            "ffffffffffffffffffffffffffffffffffffffffffffffff",
            "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
        },
        {{'f', 0x1F}, {'t', 0x1E}, {'r', 0x17}, {'k', 0x74}});
    // The r letters give the list rows 17h, light grey on the same blue as the frame, from column
    // 1 to column 46. In this legend r is not the red of the help windows and disk choosers; red
    // on grey is k, 74h. It covers the whole key line, actions and blanks included, so the line
    // shows as one bar 48 cells wide.
    return image;
}

// clang-format on
