// Help: the context-help window, the topics list and the full-help viewer.
#include "shell/help.h"

#include <algorithm>
#include <cstring>

#include "shell/screen.h"
#include "winlib/keyboard.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

uint16_t help_full_top = 0;

namespace {

constexpr uint16_t REFUSE_HZ = 2000;
constexpr uint8_t PAGE_TITLE_ATTR = 0x74;
constexpr int CONTEXT_WINDOW_WIDTH = 61;
constexpr int FULL_WINDOW_WIDTH = 80;
constexpr uint8_t TEXT_ATTR = 0x70;
constexpr uint8_t TOPIC_ATTR = 0x1E;
constexpr uint8_t TOPIC_BAR_ATTR = 0x6E;
constexpr int TOPIC_CELLS = 30;
// The duplicate window's two pages: PgDn leads from the first to the second, PgUp back.
constexpr int CONTEXT_DUP_WINDOW = 0;
constexpr int CONTEXT_DUP_WINDOW_2 = 39;
constexpr int CONTEXT_TOPICS = 37;

int line_count = -1;

const char* page_line(int page, int line) {
    return HELP_PAGES[page * HELP_PAGE_LINES + line];
}

void draw_page(int context) {
    const int page = HELP_CONTEXT_MAP[context];
    // Hidden and shown again, so the page shown before is gone.
    (void)win_hide(win_context_help);
    (void)win_show(win_context_help);
    const char* title = page_line(page, 0);
    (void)win_puts_attr(win_context_help, (CONTEXT_WINDOW_WIDTH - int(std::strlen(title))) / 2, 0,
                        PAGE_TITLE_ATTR, title);
    for (int line = 1; line < HELP_PAGE_LINES; ++line) {
        const char* text = page_line(page, line);
        if (text[0] != '\0') (void)win_puts(win_context_help, 1, line, text);
    }
}

int max_top() {
    return std::max(0, help_text_line_count() - HELP_TEXT_ROWS);
}

void draw_text_row(int row) {
    (void)win_restore_line(win_full_help, row);
    const int line = help_full_top + row - 1;
    if (line < help_text_line_count() && HELP_TEXT[line][0] != '\0')
        (void)win_puts_attr(win_full_help, 1, row, TEXT_ATTR, HELP_TEXT[line]);
}

void draw_text_page() {
    for (int row = 1; row <= HELP_TEXT_ROWS; ++row) draw_text_row(row);
}

// The lowest context number that shows the page.
int context_of_page(int page) {
    for (int c = 0; c < HELP_CONTEXT_COUNT; ++c) {
        if (HELP_CONTEXT_MAP[c] == page) return c;
    }
    return 0;
}

void draw_topics(int first, int bar) {
    for (int j = first; j < HELP_PAGE_COUNT && j < first + HELP_TOPIC_ROWS; ++j) {
        // The title without its "[ " and " ]".
        char text[TOPIC_CELLS + 1];
        std::strncpy(text, page_line(j, 0) + 2, TOPIC_CELLS);
        text[TOPIC_CELLS] = '\0';
        const size_t n = std::strlen(text);
        text[n >= 2 ? n - 2 : 0] = '\0';
        const int row = j - first + 1;
        (void)win_restore_line(win_topics, row);
        (void)win_puts_attr(win_topics, 1, row, TOPIC_ATTR, text);
    }
    (void)win_set_attr(win_topics, 1, bar + 1, TOPIC_BAR_ATTR, TOPIC_CELLS);
}

}  // namespace

int help_text_line_count() {
    if (line_count < 0) {
        line_count = 0;
        while (HELP_TEXT[line_count] != nullptr) ++line_count;
    }
    return line_count;
}

void help_context(int context) {
    if (context < 0 || context >= HELP_CONTEXT_COUNT) {
        beep(REFUSE_HZ);
        return;
    }
    // Hide and show pair up, so the cursor comes back as it was: shown in a field being
    // edited, hidden elsewhere.
    cursor_hide();
    draw_page(context);
    for (;;) {
        switch (get_key()) {
            case KEY_ESC:
                (void)win_hide(win_context_help);
                cursor_show();
                return;
            case KEY_F1:
                help_full_view();
                break;
            case KEY_PGDN:
                if (context != CONTEXT_DUP_WINDOW) {
                    beep(REFUSE_HZ);
                    break;
                }
                context = CONTEXT_DUP_WINDOW_2;
                draw_page(context);
                break;
            case KEY_PGUP:
                if (context != CONTEXT_DUP_WINDOW_2) {
                    beep(REFUSE_HZ);
                    break;
                }
                context = CONTEXT_DUP_WINDOW;
                draw_page(context);
                break;
            default:
                beep(REFUSE_HZ);
                break;
        }
    }
}

void help_topics() {
    (void)win_show(win_topics);
    int first = 0, bar = 0;
    for (;;) {
        draw_topics(first, bar);
        switch (get_key()) {
            case KEY_ENTER:
                help_context(context_of_page(first + bar));
                break;
            case KEY_ESC:
                (void)win_hide(win_topics);
                return;
            case KEY_F1:
                help_context(CONTEXT_TOPICS);
                break;
            case KEY_UP:
                if (bar > 0) {
                    --bar;
                } else if (first > 0) {
                    --first;
                }
                break;
            case KEY_DOWN:
                if (bar < HELP_TOPIC_ROWS - 1) {
                    ++bar;
                } else if (first < HELP_PAGE_COUNT - HELP_TOPIC_ROWS) {
                    ++first;
                }
                break;
            default:
                beep(REFUSE_HZ);
                break;
        }
    }
}

void help_full_view() {
    (void)win_show(win_full_help);
    (void)win_puts(win_full_help, (FULL_WINDOW_WIDTH - int(std::strlen(title_text))) / 2, 0,
                   title_text);
    help_full_top = uint16_t(std::min<int>(help_full_top, max_top()));
    draw_text_page();
    for (;;) {
        const int top = help_full_top;
        switch (get_key()) {
            case KEY_UP:
                if (top > 0) {
                    --help_full_top;
                    (void)win_scroll(win_full_help, 1);
                    draw_text_row(1);
                }
                continue;
            case KEY_DOWN:
                if (top < max_top()) {
                    ++help_full_top;
                    (void)win_scroll(win_full_help, 0);
                    draw_text_row(HELP_TEXT_ROWS);
                }
                continue;
            case KEY_PGUP:
                help_full_top = uint16_t(std::max(0, top - HELP_TEXT_ROWS));
                break;
            case KEY_PGDN:
                help_full_top = uint16_t(std::min(max_top(), top + HELP_TEXT_ROWS));
                break;
            case KEY_HOME:
                help_full_top = 0;
                break;
            case KEY_END:
                help_full_top = uint16_t(max_top());
                break;
            case KEY_ESC:
                (void)win_hide(win_full_help);
                return;
            default:
                continue;  // other keys are ignored without a beep
        }
        if (help_full_top != top) draw_text_page();
    }
}

void help_reset() {
    help_full_top = 0;
}
