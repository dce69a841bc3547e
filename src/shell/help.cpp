// Help: the context-help window, the topics list and the full-help viewer.
#include "shell/help.h"

#include <algorithm>
#include <cstring>

#include "shell/screen.h"
#include "winlib/keyboard.h"
#include "winlib/list_widget.h"
#include "winlib/scroll_view.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

// The module's state; help_reset assigns a fresh one.
struct HelpState {
    uint16_t full_top = 0;  // first line of the full text on the screen; kept between calls
    int line_count = -1;    // lines of the full text, once counted
};
HelpState state;

constexpr uint8_t PAGE_TITLE_ATTR = 0x74;
constexpr int CONTEXT_WINDOW_WIDTH = 61;
constexpr int FULL_WINDOW_WIDTH = 80;
constexpr uint8_t TEXT_ATTR = 0x70;
constexpr uint8_t TOPIC_ATTR = 0x1E;
constexpr uint8_t TOPIC_BAR_ATTR = 0x6E;
constexpr int TOPIC_CELLS = 30;

const char* page_line(int page, int line) {
    return HELP_PAGES[page * HELP_PAGE_LINES + line];
}

void draw_page(int context) {
    const int page = HELP_CONTEXT_MAP[context];
    // Hidden and shown again, so the page shown before is gone.
    (void)win_hide(screen_windows().context_help);
    (void)win_show(screen_windows().context_help);
    const char* title = page_line(page, 0);
    (void)win_puts_attr(screen_windows().context_help,
                        (CONTEXT_WINDOW_WIDTH - int(std::strlen(title))) / 2, 0, PAGE_TITLE_ATTR,
                        title);
    for (int line = 1; line < HELP_PAGE_LINES; ++line) {
        const char* text = page_line(page, line);
        if (text[0] != '\0') (void)win_puts(screen_windows().context_help, 1, line, text);
    }
}

// A line of the full text; the view has restored its row.
void draw_text_line(const ScrollView& view, int row, int32_t line) {
    if (HELP_TEXT[line][0] != '\0') {
        (void)win_puts_attr(view.window, 1, view.first_row + row, TEXT_ATTR, HELP_TEXT[line]);
    }
}

// The lowest context number that shows the page.
int context_of_page(int page) {
    // Several contexts share page 0, and the search gives 0 for it; page 18 gives 36.
    for (int c = 0; c < HELP_CONTEXT_COUNT; ++c) {
        if (HELP_CONTEXT_MAP[c] == page) return c;
    }
    return HELP_DUPE_WINDOW;
}

// A topic is its page's title without the "[ " and " ]", at most 30 characters.
void draw_topic(const ListWidget& list, int row, int item, bool) {
    if (item >= HELP_PAGE_COUNT) return;
    char text[TOPIC_CELLS + 1];
    // Skips "[ " but still copies the closing " ]", so a name of up to 28 characters comes out
    // whole.
    std::strncpy(text, page_line(item, 0) + 2, TOPIC_CELLS);
    // strncpy writes no terminator when it fills all 30 characters, as "Write the List of
    // Duplicates ]" does.
    text[TOPIC_CELLS] = '\0';
    const size_t n = std::strlen(text);
    // Cuts the closing " ]": "Resort ]" has 8 characters and ends at 6.
    text[n >= 2 ? n - 2 : 0] = '\0';
    (void)win_puts_attr(list.window, 1, list.first_row + row, TOPIC_ATTR, text);
}

ListKey topics_key(ListWidget& list, KeyCode key) {
    switch (key) {
        case KEY_ENTER:
            // List items are page numbers, while help_show_context takes a context.
            help_show_context(context_of_page(list_item(list)));
            return ListKey::redraw;
        case KEY_F1:
            help_show_context(HELP_TOPICS);
            return ListKey::redraw;
        case KEY_ESC:
            return ListKey::done;
        default:
            return ListKey::ignored;
    }
}

}  // namespace

int help_text_line_count() {
    if (state.line_count < 0) {
        state.line_count = 0;
        while (HELP_TEXT[state.line_count] != nullptr) ++state.line_count;
    }
    return state.line_count;
}

void help_show_context(int context) {
    if (context < 0 || context >= HELP_CONTEXT_COUNT) {
        refuse_beep();
        return;
    }
    // Hide and show pair up, so the cursor comes back as it was: shown in a field being
    // edited, hidden elsewhere.
    cursor_hide();
    draw_page(context);
    for (;;) {
        switch (get_key()) {
            case KEY_ESC:
                (void)win_hide(screen_windows().context_help);
                cursor_show();
                return;
            case KEY_F1:
                help_full_view();
                break;
            case KEY_PGDN:
                // The duplicate window's two pages: PgDn leads from the first to the
                // second, PgUp back; elsewhere they mean nothing.
                if (context != HELP_DUPE_WINDOW) {
                    refuse_beep();
                    break;
                }
                context = HELP_DUPE_WINDOW_2;
                draw_page(context);
                break;
            case KEY_PGUP:
                if (context != HELP_DUPE_WINDOW_2) {
                    refuse_beep();
                    break;
                }
                context = HELP_DUPE_WINDOW;
                draw_page(context);
                break;
            default:
                refuse_beep();
                break;
        }
    }
}

void help_topics() {
    ListWidget list;
    list.window = screen_windows().topics;
    list.first_row = 1;
    list.column = 1;
    list.width = TOPIC_CELLS;
    list.rows = HELP_TOPIC_ROWS;
    list.count = HELP_PAGE_COUNT;
    list.max_top = HELP_PAGE_COUNT - HELP_TOPIC_ROWS;
    list.scroll = ListScroll::stop;
    list.bar_attr = TOPIC_BAR_ATTR;
    list.draw_row = draw_topic;
    (void)win_show(screen_windows().topics);
    list_draw(list);
    (void)list_run(list, topics_key);
    (void)win_hide(screen_windows().topics);
}

void help_full_view() {
    (void)win_show(screen_windows().full_help);
    (void)win_puts(screen_windows().full_help,
                   (FULL_WINDOW_WIDTH - int(std::strlen(screen_title()))) / 2, 0, screen_title());
    ScrollView view;
    view.window = screen_windows().full_help;
    view.first_row = 1;
    view.rows = HELP_TEXT_ROWS;
    view.moves = SCROLL_LINES | SCROLL_PAGES | SCROLL_ENDS;
    view.draw_row = draw_text_line;
    scroll_set_count(view, help_text_line_count());
    view.top = std::min<int32_t>(state.full_top, view.max_top);
    scroll_draw(view);
    for (;;) {
        state.full_top = uint16_t(view.top);
        const KeyCode key = get_key();
        if (key == KEY_ESC) break;
        // Keys that are not moves are ignored, without a beep.
        if (scroll_key(view, key).draw == ScrollDraw::page) scroll_draw(view);
    }
    (void)win_hide(screen_windows().full_help);
}

uint16_t help_full_top() {
    return state.full_top;
}

void help_reset() {
    state = HelpState{};
}

ListKey chooser_answer(KeyCode key, int help) {
    switch (key) {
        case KEY_F1:
            help_context(help);
            return ListKey::handled;
        case KEY_ENTER:
            return ListKey::done;
        case KEY_ESC:
            refuse_beep();
            return ListKey::done;
        default:
            return ListKey::ignored;
    }
}
