// Images of the main screen, the message boxes and the progress window.
// Art rows show the windows as they appear; the letters under them are the colours.
#include "shell/images.h"

#include <cstddef>
#include <cstring>

// Turns windows drawn as text into cell images, each cell a character with a colour attribute. The
// two builders, menu_image and editor_image, start from art in one base colour and repaint single
// cells: the menu builder is told which by colour rows, the editor builder works it out from the
// characters. The image functions below them need no set-up call and no fixed order, because each
// keeps its image in a local static that is filled on the first call and handed out by const
// reference afterwards. A mismatch in a builder is reported only through an empty result, so
// callers have to look at the size.
ScreenImage menu_image(std::initializer_list<const char*> rows,
                       std::initializer_list<const char*> entry_colours) {
    // The whole menu, frame included, starts in 70h, so the loop below has to touch only the hot
    // cells.
    ScreenImage image = screen_image_from_art(rows, 0x70);
    // The height test must come first: with one row, height - 2 is -1, which as size_t is a huge
    // number. A menu drawn with 7 rows needs exactly 5 colour rows, one for each row between the
    // frame rows.
    if (image.height < 2 || entry_colours.size() != size_t(image.height - 2)) return {};
    int row = 1;
    for (const char* colours : entry_colours) {
        // Colour rows are plain ASCII, so strlen counts cells here, which it would not do for the
        // UTF-8 art. Equal lengths also keep colours[column] inside the string.
        if (std::strlen(colours) != size_t(image.width)) return {};
        for (int column = 0; column < image.width; column++) {
            // A 'w' cell is already right from the base colour. Any letter but 'w' and 'r' drops
            // the whole image, so a typing slip gives an empty menu and not a wrongly coloured
            // one.
            if (colours[column] == 'r') {
                (void)screen_image_paint(image, column, row, 1, 1, 0x74);
            } else if (colours[column] != 'w') {
                return {};
            }
        }
        // Colour row 0 belongs to image row 1, below the top frame row, hence the start at 1.
        row++;
    }
    return image;
}

ScreenImage editor_image(std::initializer_list<const char*> rows) {
    // The image holds code page 437 bytes, not the UTF-8 of the art, so the frame is recognised by
    // these byte values.
    constexpr uint8_t LINE = 0xC4, TOP_LEFT = 0xDA, TOP_RIGHT = 0xBF;  // ─ ┌ ┐
    ScreenImage image = screen_image_from_art(rows, 0x1F);
    // Three rows are the least that can hold a top border, a bottom border and the key line; the
    // test also keeps bottom at 1 or more.
    if (image.height < 3) return {};
    const int bottom = image.height - 2;  // the frame's bottom row
    // In the top border everything that is not a line or corner counts as title, so the blanks
    // beside the title turn 1Eh too. A border drawn with other characters, such as double lines,
    // would be coloured as title.
    for (int column = 0; column < image.width; column++) {
        const uint8_t ch = screen_image_char(image, column, 0);
        if (ch != LINE && ch != TOP_LEFT && ch != TOP_RIGHT) {
            (void)screen_image_paint(image, column, 0, 1, 1, 0x1E);
        }
        // Inside the frame blanks are skipped, unlike in the top border, and keep 1Fh. The first
        // and last columns are left out because their frame characters are not blank and would be
        // taken for labels. The bottom border stays 1Fh because the loop stops before it.
        for (int row = 1; row < bottom; row++) {
            if (column > 0 && column < image.width - 1 &&
                screen_image_char(image, column, row) != ' ') {
                (void)screen_image_paint(image, column, row, 1, 1, 0x1E);
            }
        }
    }
    (void)screen_image_paint(image, 0, image.height - 1, image.width, 1, 0x74);
    // By now the last row has been repainted across its full width, blanks included, so the key
    // line is 74h whatever its art holds.
    return image;
}

// clang-format off

// Top row: the five menu titles, first letters hot.
const ScreenImage& image_menu_bar() {
    // The 'r' cells stand at columns 9, 22, 37, 51 and 67, under H, S, R, A and E. Moving or
    // renaming a title means moving its 'r' as well, with both rows kept at 80 cells.
    static const ScreenImage image = screen_image_from_art(
        {
            "         Help         Setup          Run           Analyze         Exit         ",
        },
        {
            "wwwwwwwwwrwwwwwwwwwwwwrwwwwwwwwwwwwwwrwwwwwwwwwwwwwrwwwwwwwwwwwwwwwrwwwwwwwwwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// Title line: blanks in 0Fh; the title is written at column 32 when the screen is drawn.
const ScreenImage& image_title_line() {
    static const ScreenImage image = screen_image_blank(80, 1, ' ', 0x0F);
    return image;
}

// Scan Stats: labels in 5Eh, value area (columns 13-25) in 5Fh.
const ScreenImage& image_scan_stats() {
    // The value area is 13 cells wide and ends right at the frame in column 26. Column 12, the
    // blank after the colon, still has the label colour.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌────── Scan Stats ───────┐",
            "│ Directys :              │",
            "│ Files    :              │",
            "│ DupFiles :              │",
            "│ DupBytes :              │",
            "└─────────────────────────┘",
        },
        {
            "fffffffffffffffffffffffffff",
            "fffffffffffffvvvvvvvvvvvvvf",
            "fffffffffffffvvvvvvvvvvvvvf",
            "fffffffffffffvvvvvvvvvvvvvf",
            "fffffffffffffvvvvvvvvvvvvvf",
            "fffffffffffffffffffffffffff",
        },
        {{'f', 0x5E}, {'v', 0x5F}});
    return image;
}

// Scan Style: the mask and the mode name in the value area (columns 9-21).
const ScreenImage& image_scan_style() {
    // The 13 value cells leave one to spare for a mask of 12 characters, the size of the field in
    // image_mask_dialog.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌──── Scan Style ─────┐",
            "│ Mask :              │",
            "│ Mode :              │",
            "└─────────────────────┘",
        },
        {
            "fffffffffffffffffffffff",
            "fffffffffvvvvvvvvvvvvvf",
            "fffffffffvvvvvvvvvvvvvf",
            "fffffffffffffffffffffff",
        },
        {{'f', 0x5E}, {'v', 0x5F}});
    return image;
}

// Selected Disk: drive letter and figures in the value area (columns 9-22).
const ScreenImage& image_selected_disk() {
    // One cell wider than Scan Style, which gives the figures 14 cells before the frame in column
    // 23.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌─── Selected Disk ────┐",
            "│ Disk :               │",
            "│ Size :               │",
            "│ Free :               │",
            "│ Dups :               │",
            "└──────────────────────┘",
        },
        {
            "ffffffffffffffffffffffff",
            "fffffffffvvvvvvvvvvvvvvf",
            "fffffffffvvvvvvvvvvvvvvf",
            "fffffffffvvvvvvvvvvvvvvf",
            "fffffffffvvvvvvvvvvvvvvf",
            "ffffffffffffffffffffffff",
        },
        {{'f', 0x5E}, {'v', 0x5F}});
    return image;
}

// The duplicate window: headings over the columns of the list lines; the 14 list rows
// inside are 00h cells (shown as blanks) in 5Eh.
const ScreenImage& image_dup_window() {
    // The lambda lets the image be changed once after conversion and still be stored as const.
    static const ScreenImage image = [] {
        // The art can only supply blanks for the list area, since a 00h inside a string literal
        // would end the string. The fill afterwards replaces them from column 1, row 1, over 78 by
        // 14 cells, which leaves the frame at columns 0 and 79 and rows 0 and 15 untouched. Its
        // size has to follow any change to the number of list rows.
        ScreenImage art = screen_image_from_art(
            {
                "┌─ File Name ────────────────── Path ─────────────────── Size ─── Date ── Time ┐",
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
                "└───────────────────── <PgUp> <PgDn> <Home> <End> <↑↓←→> ──────────────────────┘",
            },
            0x5E);
        (void)screen_image_fill(art, 1, 1, 78, 14, 0x00, 0x5E);
        return art;
    }();
    return image;
}

// Progress window: the bar row of 50 middle dots, the time estimate in 4Eh.
const ScreenImage& image_progress() {
    // The dots fill columns 1 to 50 of row 1. The eight 't' cells lie at columns 30 to 37 of row
    // 3, exactly under 00:00:00.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌───────────────────[ Progress ]───────────────────┐",
            "│··················································│",
            "│                                                  │",
            "│            Time remaining - 00:00:00             │",
            "└───────────────[ Hit Esc to abort ]───────────────┘",
        },
        {
            "pppppppppppppppppppppppppppppppppppppppppppppppppppp",
            "pppppppppppppppppppppppppppppppppppppppppppppppppppp",
            "pppppppppppppppppppppppppppppppppppppppppppppppppppp",
            "ppppppppppppppppppppppppppppppttttttttpppppppppppppp",
            "pppppppppppppppppppppppppppppppppppppppppppppppppppp",
        },
        {{'p', 0x4F}, {'t', 0x4E}});
    return image;
}

// Message box: double frame in 47h, the text row inside in 0Fh.
const ScreenImage& image_msg_box() {
    // All three inside rows are 0Fh, 60 cells wide from column 1. The key prompt is part of the
    // bottom border and so has the frame's 47h.
    static const ScreenImage image = screen_image_from_art(
        {
            "╔════════════════════════════════════════════════════════════╗",
            "║                                                            ║",
            "║                                                            ║",
            "║                                                            ║",
            "╚════════════════[ Hit any key to continue ]═════════════════╝",
        },
        {
            "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
            "miiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiim",
            "miiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiim",
            "miiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiim",
            "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
        },
        {{'m', 0x47}, {'i', 0x0F}});
    return image;
}

// Status box: double frame in 17h, inside in 0Fh.
const ScreenImage& image_status_box() {
    // Same 62 by 5 cells as the message box, so text positions agree between the two; this one has
    // no key prompt in its border.
    static const ScreenImage image = screen_image_from_art(
        {
            "╔════════════════════════════════════════════════════════════╗",
            "║                                                            ║",
            "║                                                            ║",
            "║                                                            ║",
            "╚════════════════════════════════════════════════════════════╝",
        },
        {
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
            "biiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiib",
            "biiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiib",
            "biiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiib",
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
        },
        {{'b', 0x17}, {'i', 0x0F}});
    return image;
}

// clang-format on
