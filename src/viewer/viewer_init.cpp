// The file viewer's three windows: created once at start-up, shown and hidden by views.
#include "viewer/viewer.h"
#include "viewer/viewer_state.h"

namespace {

// Handles of the three windows, shared by the functions below: viewer_init fills them,
// viewer_windows lends them out and viewer_reset closes them.
ViewerWindows windows;

// Passed for the two bordered pop-ups only; the full screen opens with 0 in its place.
constexpr uint8_t SHADOW_ATTR = 0x08;

// Rows 1..23 of the full screen: the text area, yellow on blue.
// clang-format off
constexpr const char* TEXT_ROW =
    "                                                                                ";
// One letter per cell of TEXT_ROW, so both strings must keep the same 80 columns; the screen's
// letter table turns t into 0x1E.
constexpr const char* TEXT_COLOURS =
    "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt";

// Status line on row 0 (labels red on grey), the text rows, the key line on row 24.
const ScreenImage& screen_image() {
    // Built on the first call and then reused. The art and the colour map run in parallel: 1
    // status row + 23 text rows + 1 key row = 25, the height viewer_init passes to win_open.
    static const ScreenImage image = screen_image_from_art(
        {
            "  Line : 1        Col : 1      File :                                           ",
            TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW,
            TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW,
            TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW, TEXT_ROW,
            "               F1·↑↓←→·PgUp·PgDn·Home·End·Esc·T·W │ Ctrl - PgUp·PgDn·←→·Home    ",
        },
        {
            "wwrrrrrrwwwwwwwwwwrrrrrwwwwwwwwrrrrrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
            TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS,
            TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS,
            TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS,
            TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS, TEXT_COLOURS,
            "wwwwwwwwwwwwwwwrrwrrrrwrrrrwrrrrwrrrrwrrrwrrrwrwrwwwrrrrwwwrrrrwrrrrwrrwrrrrwwww",
        },
        {{'w', 0x70}, {'r', 0x74}, {'t', 0x1E}});
    return image;
}

const ScreenImage& help_image() {
    // A single attribute, 0x70, covers every cell, so no colour map is needed. Adding or removing
    // a row means changing the height of 18 in viewer_init too.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌───────────────── Help ──────────────────┐",
            "│ Keys             Function               │",
            "├─────────────────────────────────────────┤",
            "│ Esc              Exit Viewer            │",
            "│ F1               This screen            │",
            "│ Home             Goto top of file       │",
            "│ End              Goto bottom of file    │",
            "│ PgUp             Page up one screen     │",
            "│ PgDn             Page down one screen   │",
            "│ Arrow Keys       Scroll one char        │",
            "│ Ctrl Home        Jump to column 1       │",
            "│ Ctrl Right/Left  Animated scroll        │",
            "│ Ctrl PgUp/PgDn   Animated scroll        │",
            "│ W key            Toggle bit 8           │",
            "│ T key            Toggle 0/4/8 tab width │",
            "├─────────────────────────────────────────┤",
            "│   Lines over 256 characters are split   │",
            "└─────────────────────────────────────────┘",
        },
        0x70);
    return image;
}

// The bar row starts with its head at the first column and dots behind it.
const ScreenImage& progress_image() {
    // The m in the colour map sits under the bar's head at row 1, column 1, giving that cell 0x4D
    // while the rest gets 0x4F. Inside the frame the bar has 30 cells, columns 1 to 30.
    static const ScreenImage image = screen_image_from_art(
        {
            "┌─────────[ Progress ]─────────┐",
            "│┤·····························│",
            "└──────────────────────────────┘",
        },
        {
            "ffffffffffffffffffffffffffffffff",
            "fmffffffffffffffffffffffffffffff",
            "ffffffffffffffffffffffffffffffff",
        },
        {{'f', 0x4F}, {'m', 0x4D}});
    return image;
}
// clang-format on

}  // namespace

// The reference is to the module's own record, so it follows later changes; the handles are usable
// only after viewer_init has returned 0.
const ViewerWindows& viewer_windows() {
    return windows;
}

int viewer_init() {
    // Position and size centre the box on the 80 by 25 screen: 24 + 32 + 24 columns and 11 + 3 +
    // 11 rows.
    windows.progress = win_open(24, 11, 32, 3, 1, SHADOW_ATTR, &progress_image());
    windows.help = win_open(18, 3, 43, 18, 1, SHADOW_ATTR, &help_image());
    windows.screen = win_open(0, 0, 80, 25, 0, 0, &screen_image());
    // One failure fails the whole call, but windows that did open keep their handles here, so
    // viewer_reset can still close them.
    if (windows.progress < 0 || windows.help < 0 || windows.screen < 0) return -1;
    return 0;
}

void viewer_reset() {
    viewer_state_reset();
    // A negative handle marks a window that failed to open, so there is nothing to close.
    for (WinHandle h : {windows.progress, windows.help, windows.screen})
        if (h >= 0) win_close(h);
    windows = ViewerWindows{};
}
