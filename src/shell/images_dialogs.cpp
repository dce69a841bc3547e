// Images of the help windows and the dialogs of the other commands.
// Art rows show the windows as they appear; the letters under them are the colours (the
// compare-program editor takes its colours from its art: editor_image).
#include "shell/images.h"

// clang-format off

// Full-help window: the whole screen, 23 text rows in 70h; the title is written on show.
const ScreenImage& image_full_help() {
    // The image is 80 by 25 cells, with the text area at columns 1 to 78 of rows 1 to 23. Art and
    // colour rows must agree in cells, not in bytes: a text row of the art is 84 bytes long,
    // because each │ takes three bytes in UTF-8, while its colour row is 80 bytes for the same 80
    // cells. Compare the rows by eye in a fixed-width font and not by string length. The key names
    // in the bottom border have no colour of their own here and stay in the frame's 5Eh.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌──────────────────────────────────────────────────────────────────────────────┐",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "│                                                                              │",
            "└─────────────────── <PgUp> <PgDn> <Home> <End> <↑↓> <Esc> ────────────────────┘",
        },
        {
            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        },
        {{'f', 0x5E}, {'i', 0x70}});
    // The const reference keeps callers from writing into the shared cells, so what changes from
    // one showing to the next, such as the title, has to be put on the window and not in the
    // image. The same holds for the other images below.
    return image;
}

// Context-help window: ten text rows in 70h; the page title is written into the top border.
const ScreenImage& image_context_help() {
    // The text area is 59 cells wide, columns 1 to 59 of rows 1 to 10. Border and text share 70h,
    // so the top border has one colour from end to end and a page title of any length falls on
    // cells of the same attribute. Only the key names in the bottom border differ: F1 at columns 4
    // and 5, Esc at columns 49 to 51. The hyphen and the action after a key keep 70h, so rewording
    // an action leaves the colours right as long as the key itself stays in its columns.
    static const ScreenImage image = screen_image_from_art(
        {
            "╒═══════════════════════════════════════════════════════════╕",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "│                                                           │",
            "╘══ F1-Full Help ═══════════════════════════════ Esc-Done ══╛",
        },
        {
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrrwwwwwwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// Topics window: seven list rows (columns 1-30) in 1Eh, the key hint below them.
const ScreenImage& image_topics() {
    // Rows 1 to 7 are the list, 30 cells each, and row 8 holds the key hint, so an eighth list row
    // would mean a new row in both tables and a taller window. In the hint the 'k' runs take in
    // the angle brackets, unlike the 'r' runs of the help window above. They start at columns 4,
    // 10, 16 and 23 and are 4, 4, 5 and 5 cells long; <↑↓> counts as 4 cells although each arrow
    // is three bytes in the source.
    static const ScreenImage image = screen_image_from_art(
        {
            "╔══════ Pick Help Topic ═══════╗",
            "║                              ║",
            "║                              ║",
            "║                              ║",
            "║                              ║",
            "║                              ║",
            "║                              ║",
            "║                              ║",
            "║   <F1>  <↑↓>  <Ret>  <Esc>   ║",
            "╚══════════════════════════════╝",
        },
        {
            "ffffffffffffffffffffffffffffffff",
            "fllllllllllllllllllllllllllllllf",
            "fllllllllllllllllllllllllllllllf",
            "fllllllllllllllllllllllllllllllf",
            "fllllllllllllllllllllllllllllllf",
            "fllllllllllllllllllllllllllllllf",
            "fllllllllllllllllllllllllllllllf",
            "fllllllllllllllllllllllllllllllf",
            "ffffkkkkffkkkkffkkkkkffkkkkkffff",
            "ffffffffffffffffffffffffffffffff",
        },
        {{'f', 0x1F}, {'l', 0x1E}, {'k', 0x1B}});
    return image;
}

// Disk statistics chooser: four list rows (rows 5 to 8) under the column heads.
const ScreenImage& image_disk_stats_chooser() {
    // Row 4 is an empty line between the column heads and the list, so the first disk belongs in
    // row 5 and the last in row 8, just above the rule in row 9. Adding a list row moves the rule
    // and both key rows down, and the colour table needs its new row at the same place, or the red
    // key names end up on the wrong line. The list rows are plain 70h in the image; it has no
    // highlight for a chosen disk. F1 is red at columns 9 and 10, Ret at 2 to 4 and Esc at 14 to
    // 16.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌────────────────────────┐",
            "│ Select disk to display │",
            "├────────────────────────┤",
            "│     Drive     Size     │",
            "│                        │",
            "│                        │",
            "│                        │",
            "│                        │",
            "│                        │",
            "├────────────────────────┤",
            "│        F1-Help         │",
            "│ Ret-Select  Esc-Cancel │",
            "└────────────────────────┘",
        },
        {
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwrrwwwwwwwwwwwwwww",
            "wwrrrwwwwwwwwwrrrwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// Disk chooser: four list rows (rows 5 to 8) under the column heads.
const ScreenImage& image_disk_chooser() {
    // Has the same 13 rows as the statistics chooser, so list row numbers are the same in both,
    // but it is 29 cells wide against 26. The Use? column at the left pushes the other heads five
    // columns to the right: Drive starts at column 11 and not 6, Size at column 21 and not 16.
    // Column positions therefore can't be shared between the two windows. The keys differ as well:
    // here Spc toggles a disk and Ret ends the choice, while there Ret selects and Esc cancels.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌───────────────────────────┐",
            "│ Select disk(s) to process │",
            "├───────────────────────────┤",
            "│  Use?    Drive     Size   │",
            "│                           │",
            "│                           │",
            "│                           │",
            "│                           │",
            "│                           │",
            "├───────────────────────────┤",
            "│          F1-Help          │",
            "│   Spc-Toggle   Ret-Done   │",
            "└───────────────────────────┘",
        },
        {
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwrrwwwwwwwwwwwwwwww",
            "wwwwrrrwwwwwwwwwwrrrwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// Scan-mask dialog: the 12-character field at column 8 of row 2, in brackets.
const ScreenImage& image_mask_dialog() {
    // Twelve cells are just enough for a full 8.3 mask: 8 for the name, 1 for the dot and 3 for
    // the extension. The 'e' run is 14 cells, columns 7 to 20, because it covers the brackets too.
    // In the key rows 'k' covers the five cells of the bracketed key, and the blank in <F1 > keeps
    // it as wide as <Ret> and <Esc>. The 'h' run is cut to each label: 15 cells for the first, 17
    // for the second and 7 for the third, so a longer label needs a longer run, taken from the 'f'
    // cells after it.
    static const ScreenImage image = screen_image_from_art(
        {
            "╔═[ Enter file name mask ]═╗",
            "║                          ║",
            "║      [            ]      ║",
            "║                          ║",
            "║  <Ret> - Accept entry    ║",
            "║  <Esc> - Abort function  ║",
            "║  <F1 > - Help            ║",
            "╚══════════════════════════╝",
        },
        {
            "ffffffffffffffffffffffffffff",
            "ffffffffffffffffffffffffffff",
            "fffffffeeeeeeeeeeeeeefffffff",
            "ffffffffffffffffffffffffffff",
            "fffkkkkkhhhhhhhhhhhhhhhfffff",
            "fffkkkkkhhhhhhhhhhhhhhhhhfff",
            "fffkkkkkhhhhhhhfffffffffffff",
            "ffffffffffffffffffffffffffff",
        },
        {{'f', 0x1F}, {'e', 0x0F}, {'k', 0x1E}, {'h', 0x1B}});
    return image;
}

// List-file dialog: the 56-character field at column 3 of row 2, in brackets.
const ScreenImage& image_list_dialog() {
    // The 'e' run covers 58 cells, columns 2 to 59, which is the 56-cell field with a bracket at
    // either end. In the key row the first two 'h' runs go on over the blanks up to the next key:
    // after F1 the run is 15 cells, 5 for -Help and 10 for the gap. That doesn't show, because 1Fh
    // and 1Bh differ only in the foreground half of the attribute and a blank has no foreground.
    // When a label changes, what matters is that the 'k' cells stay on F1, Ret and Esc at columns
    // 8, 25 and 45.
    static const ScreenImage image = screen_image_from_art(
        {
            "╔══════════[ Enter drive, path and list file name ]══════════╗",
            "║                                                            ║",
            "║ [                                                        ] ║",
            "║                                                            ║",
            "║       F1-Help          Ret-Accept          Esc-Abort       ║",
            "╚════════════════════════════════════════════════════════════╝",
        },
        {
            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
            "ffeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeff",
            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
            "ffffffffkkhhhhhhhhhhhhhhhkkkhhhhhhhhhhhhhhhhhkkkhhhhhhffffffff",
            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        },
        {{'f', 0x1F}, {'e', 0x0F}, {'k', 0x1E}, {'h', 0x1B}});
    return image;
}

// Output viewer: five text rows (58 characters from column 1), the key line under the frame.
const ScreenImage& image_output_viewer() {
    // Eight rows in all: the frame takes rows 0 and 6, the text rows 1 to 5 and the key line row
    // 7, which has no side borders and so spans all 60 cells. It has the layout of an editor
    // window, but editor_image would not do here, since that paints the whole last row 74h while
    // this key line is red only on the key names. The four arrows are one cell each, columns 41 to
    // 44, so they need four 'r' letters although they take twelve bytes in the art.
    static const ScreenImage image = screen_image_from_art(
        {
            "╒══════════════════════════════════════════════════════════╕",
            "│                                                          │",
            "│                                                          │",
            "│                                                          │",
            "│                                                          │",
            "│                                                          │",
            "╘══════════════════════════════════════════════════════════╛",
            "          F1-Help        Esc-Exit        →←↑↓-Move          ",
        },
        {
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwrrwwwwwwwwwwwwwrrrwwwwwwwwwwwwwrrrrwwwwwwwwwwwwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// Compare-program editor: labels of the three fields; row 5, under the frame, is the key line.
const ScreenImage& image_compare_editor() {
    // There is no colour table, so what is typed into the art decides the colours. The title with
    // its two blanks, 26 cells, and the words Exe, Opts and Screen in rows 1 to 3 become 1Eh; the
    // blanks after the labels, where the fields lie, stay 1Fh. Any other mark drawn inside the
    // frame, such as brackets around a field, would turn 1Eh as well. With six rows the builder
    // takes row 4 as the bottom border and row 5 as the key line. That last row is blank here but
    // has to stay: without it the bottom border would be painted 74h as the key line.
    static const ScreenImage image = editor_image(
        {
            "┌──────────────────────── Ascii Comparison Program ────────────────────────┐",
            "│ Exe                                                                      │",
            "│ Opts                                                                     │",
            "│ Screen                                                                   │",
            "└──────────────────────────────────────────────────────────────────────────┘",
            "                                                                            ",
        });
    return image;
}

// clang-format on
