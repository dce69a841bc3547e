// Help: context pages, the topics list and the full-help viewer.
//
// help_show_context shows the page of a context number (0 to 44) in the context-help window
// and returns on Esc; F1 there opens the full text, PgDn and PgUp step between the two
// pages of the duplicate window. help_topics lists every page; help_full_view scrolls
// the full text and reopens at the line where it was left. The three windows nest
// (topics, page, full text) and each is hidden before its call returns. The hardware
// cursor is hidden while a page is shown and put back as it was afterwards.
#pragma once

#include <cstdint>

#include "base/help_ids.h"
#include "base/report.h"
#include "winlib/keyboard.h"
#include "winlib/list_widget.h"

inline constexpr int HELP_PAGE_COUNT = 28;
inline constexpr int HELP_PAGE_LINES = 11;  // the title, then ten lines of text
inline constexpr int HELP_PAGE_WIDTH = 58;  // characters of a page line
inline constexpr int HELP_TEXT_WIDTH = 77;  // characters of a full-text line
inline constexpr int HELP_TEXT_ROWS = 23;   // full-text lines on the screen
inline constexpr int HELP_TOPIC_ROWS = 7;   // topics visible at a time

// Page p owns lines 11p to 11p + 10; line 0 of a page is its title in "[ ]".
extern const char* const HELP_PAGES[HELP_PAGE_COUNT * HELP_PAGE_LINES];
// The page shown for each context number.
extern const uint8_t HELP_CONTEXT_MAP[HELP_CONTEXT_COUNT];
// The full help text, ended by a null entry.
extern const char* const HELP_TEXT[];
int help_text_line_count();

// First line of the full text on the screen; kept between calls.
uint16_t help_full_top();

// help_context (base/report.h) reaches help_show_context through the installed reporter.
void help_show_context(int context);
void help_topics();
void help_full_view();
void help_reset();

// The keys of a chooser of lines: F1 its help, Enter takes the line under the bar, Esc
// leaves with the beep of a refused key, any other key means nothing.
ListKey chooser_answer(KeyCode key, int help);
template <int Help>
ListKey chooser_key(ListWidget&, KeyCode key) {
    return chooser_answer(key, Help);
}
