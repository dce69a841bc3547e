// Images of the pull-down menus and the scan-mode chooser.
// Art rows show the windows as they appear; the letters under them are the colours (of a
// menu, its entry rows only: menu_image).
#include "shell/images.h"

// clang-format off

// Help menu: entries from column 2, hot letters and key names in 74h.
const ScreenImage& image_help_menu() {
    static const ScreenImage image = menu_image(
        {
            "┌──────────────────┐",
            "│ Full Help     F1 │",
            "│ Topics    Shf-F1 │",
            "└──────────────────┘",
        },
        {
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwrrrrrrww",
        });
    return image;
}

// Setup menu: entries from column 2, hot letters and key names in 74h.
const ScreenImage& image_setup_menu() {
    static const ScreenImage image = menu_image(
        {
            "┌──────────────────┐",
            "│ Select Disks  F2 │",
            "│ Scan Mask     F3 │",
            "│ Scan Mode     F4 │",
            "│ Archive Laws     │",
            "│ FC.EXE Laws      │",
            "│ Noise Toggle     │",
            "│ Snow Removal     │",
            "│ Copy to Keep   O │",
            "└──────────────────┘",
        },
        {
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwwwwwrrww",
            "wwrwwwwwwwwwwwwwwwww",
            "wwwrwwwwwwwwwwwwwwww",
            "wwrwwwwwwwwwwwwwwwww",
            "wwwwwrwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwrww",
        });
    return image;
}

// Run menu: entries from column 2, hot letters and key names in 74h.
const ScreenImage& image_run_menu() {
    static const ScreenImage image = menu_image(
        {
            "┌──────────────────┐",
            "│ Begin Scan    F5 │",
            "│ Resort    Shf-F5 │",
            "└──────────────────┘",
        },
        {
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwrrrrrrww",
        });
    return image;
}

// Analyze menu: entries from column 2, hot letters and key names in 74h.
const ScreenImage& image_analyze_menu() {
    static const ScreenImage image = menu_image(
        {
            "┌──────────────────┐",
            "│ Mark          F6 │",
            "│ Bin Compare   F7 │",
            "│ Delete        F8 │",
            "│ Output List   F9 │",
            "│ View         F10 │",
            "│ Tag file         │",
            "│ Untag ALL        │",
            "│ FC.EXE Compare   │",
            "│ Disk Stats  ^C-Z │",
            "│ See Results      │",
            "│ Link to Kept   H │",
            "│ Clone of Kept  K │",
            "│ Move to Trash  B │",
            "└──────────────────┘",
        },
        {
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwwwwwrrww",
            "wwwwwwwwwwwwwwwrrrww",
            "wwrwwwwwwwwwwwwwwwww",
            "wwrwwwwwwwwwwwwwwwww",
            "wwrwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwrrrrww",
            "wwwwwwrwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwrww",
            "wwwwwwwwwwwwwwwwwrww",
            "wwwwwwwwwwwwwwwwwrww",
        });
    return image;
}

// Exit menu: entries from column 2, hot letters and key names in 74h.
const ScreenImage& image_exit_menu() {
    static const ScreenImage image = menu_image(
        {
            "┌──────────────────┐",
            "│ Exit ZEP   Alt-X │",
            "│ Dos Shell        │",
            "└──────────────────┘",
        },
        {
            "wwwwwwwwwwwwwrrrrrww",
            "wwwwwwrwwwwwwwwwwwww",
        });
    return image;
}

// The chooser of the copy G keeps: one line per rule, in the order of KeepRule.
const ScreenImage& image_keep_chooser() {
    static const ScreenImage image = screen_image_from_art(
        {
            "╓──── Copy to Keep ───╖",
            "║ First in the List   ║",
            "║ Oldest              ║",
            "║ Newest              ║",
            "║ Shortest Path       ║",
            "║ Deepest Path        ║",
            "╙── <↑↓> ──── <Ret> ──╜",
        },
        {
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwrrrrwwwwwwrrrrrwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// Scan-mode chooser: one line per ScanMode (0 to 13), 21 cells wide from column 1.
const ScreenImage& image_mode_chooser() {
    static const ScreenImage image = screen_image_from_art(
        {
            "╓──── Scan Modes ─────╖",
            "║ File Name           ║",
            "║ File Length         ║",
            "║ File Content        ║",
            "║ First 1 Letter      ║",
            "║ First 2 Letters     ║",
            "║ First 3 Letters     ║",
            "║ First 4 Letters     ║",
            "║ First 5 Letters     ║",
            "║ First 6 Letters     ║",
            "║ First 7 Letters     ║",
            "║ First 8 Letters     ║",
            "║ First 9 Letters     ║",
            "║ First 10 Letters    ║",
            "║ First 11 Letters    ║",
            "╙── <↑↓> ──── <Ret> ──╜",
        },
        {
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwwwwwwwwwwwwwwwwwwww",
            "wwwwrrrrwwwwwwrrrrrwwww",
        },
        {{'w', 0x70}, {'r', 0x74}});
    return image;
}

// clang-format on
