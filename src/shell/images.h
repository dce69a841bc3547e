// The screen images of every window of the interface.
//
// Each function returns one constant image, built from its text art the first time it is
// asked for and kept for the whole run (windows point at it, so it never moves). The art
// is code page 437 drawn in UTF-8; the colour rows under it name each cell's attribute by
// a letter of the legend that follows (the menus and the program editors have builders of
// their own that fix the legend and the colours of the frame). An image whose art does not
// convert is empty (width 0), and win_open refuses it, so screen_build reports it at once.
#pragma once

#include <initializer_list>

#include "winlib/screen_image.h"

// Builders the image files share (images.cpp); an art or colour row that does not fit gives
// an empty image, as screen_image_from_art does.
// A pull-down menu: the art with its frame, and the colour rows of its entries only, in
// w (70h) and r (74h, hot letters and key names); the frame rows are 70h.
[[nodiscard]] ScreenImage menu_image(std::initializer_list<const char*> rows,
                                     std::initializer_list<const char*> entry_colours);
// A program editor in a single frame: the frame and the blanks in 1Fh, the title with the
// blanks around it and every label word inside the frame in 1Eh, the key line under the
// frame (the last row) in 74h.
[[nodiscard]] ScreenImage editor_image(std::initializer_list<const char*> rows);

// The main screen (images.cpp).
const ScreenImage& image_menu_bar();
const ScreenImage& image_title_line();
const ScreenImage& image_scan_stats();
const ScreenImage& image_scan_style();
const ScreenImage& image_selected_disk();
const ScreenImage& image_dup_window();
// Messages and progress (images.cpp).
const ScreenImage& image_progress();
const ScreenImage& image_msg_box();
const ScreenImage& image_status_box();
// Pull-down menus and the scan-mode chooser (images_menus.cpp).
const ScreenImage& image_help_menu();
const ScreenImage& image_setup_menu();
const ScreenImage& image_run_menu();
const ScreenImage& image_analyze_menu();
const ScreenImage& image_exit_menu();
const ScreenImage& image_mode_chooser();
const ScreenImage& image_keep_chooser();
// Help windows and dialogs (images_dialogs.cpp).
const ScreenImage& image_full_help();
const ScreenImage& image_context_help();
const ScreenImage& image_topics();
const ScreenImage& image_disk_stats_chooser();
const ScreenImage& image_disk_chooser();
const ScreenImage& image_mask_dialog();
const ScreenImage& image_list_dialog();
const ScreenImage& image_output_viewer();
const ScreenImage& image_compare_editor();
// The archive-definition editor (images_laws.cpp).
const ScreenImage& image_law_editor();
const ScreenImage& image_law_chooser();
