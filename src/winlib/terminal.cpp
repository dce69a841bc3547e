// ncursesw drawing of the text screen and raw key input from the terminal.
#include "winlib/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "winlib/cp437.h"
#include "winlib/key_parser.h"
#include "winlib/keyboard.h"
#include "winlib/terminal_type.h"
#include "winlib/video.h"
#include "winlib/wide_text.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

enum ColourMode { MONO, COLOURS_8, COLOURS_16 };

struct Terminal {
    bool open = false;
    bool suspended = false;
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int in_fd = -1;
    int out_fd = -1;
    ColourMode colours = MONO;
    bool utf8 = false;
    KeyParser parser{};
    uint16_t shown[SCREEN_ROWS * SCREEN_COLUMNS]{};
    char32_t shown_glyph[SCREEN_ROWS * SCREEN_COLUMNS]{};
    bool full_repaint = true;
    uint32_t shown_changes = 0;
    int cursor_visibility = -1;
    wchar_t glyph[256]{};  // what each code page 437 byte is drawn as
    termios saved_modes{};
    bool have_saved_modes = false;
};
Terminal term;

volatile sig_atomic_t resize_pending = 0;

// Why the terminal could not be driven; "" when it could.
std::string refusal;

bool has_string(const char* cap) {
    const char* s = tigetstr(cap);
    return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

// Writes a terminfo string to the terminal, leaving out its padding ("$<50>"): the
// terminals it is needed for are long gone, and the delay would not matter at exit.
void write_without_padding(const char* s) {
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        std::fputc(*p, term.out);
    }
}

// What a crash handler writes to leave the full-screen mode (filled at open).
char crash_reset[64];
size_t crash_reset_len = 0;
struct sigaction previous_crash_actions[5];
constexpr int CRASH_SIGNALS[5] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_resize(int) {
    resize_pending = 1;
}

// A crash must not leave the terminal raw and in the alternate screen.
void on_crash(int sig) {
    if (term.have_saved_modes) tcsetattr(term.out_fd, TCSANOW, &term.saved_modes);
    if (crash_reset_len > 0) {
        ssize_t ignored = write(term.out_fd, crash_reset, crash_reset_len);
        (void)ignored;
    }
    for (int i = 0; i < 5; ++i) {
        if (CRASH_SIGNALS[i] == sig) sigaction(sig, &previous_crash_actions[i], nullptr);
    }
    raise(sig);
}

void install_crash_handlers() {
    crash_reset_len = 0;
    const char* parts[] = {tigetstr("sgr0"), tigetstr("cnorm"), tigetstr("rmcup")};
    for (const char* s : parts) {
        if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
        size_t n = std::strlen(s);
        if (crash_reset_len + n >= sizeof crash_reset) break;
        std::copy(s, s + n, crash_reset + crash_reset_len);  // bytes, no terminator
        crash_reset_len += n;
    }
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int i = 0; i < 5; ++i) sigaction(CRASH_SIGNALS[i], &sa, &previous_crash_actions[i]);
}

void remove_crash_handlers() {
    for (int i = 0; i < 5; ++i) sigaction(CRASH_SIGNALS[i], &previous_crash_actions[i], nullptr);
}

// PC colour number -> curses colour number (the PC counts blue first, curses red first).
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers. Pair 0 is the terminal's own colours (taken as light grey on black), so
// when pairs are short light grey on black takes pair 0 and black on black its number.
bool exact_pairs = false;  // every PC attribute has a pair of its own: attribute + 1

short swapped_pair(int p) {
    return static_cast<short>(p == 7 ? 0 : p == 0 ? 7 : p);
}

short pair_of(uint8_t attr) {
    if (term.colours == COLOURS_16) return exact_pairs ? short(attr + 1) : swapped_pair(attr);
    return swapped_pair(((attr >> 4) & 7) * 8 + (attr & 7));
}

void init_colours() {
    term.colours = MONO;
    // NO_COLOR set to anything asks for the monochrome attributes of a mono terminal.
    if (std::getenv("NO_COLOR") != nullptr) return;
    if (!has_colors() || start_color() == ERR || COLORS < 8) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
        term.colours = COLOURS_16;
        exact_pairs = COLOR_PAIRS >= 257;
        for (int a = 0; a < 256; ++a) {
            short fg = static_cast<short>(PC_TO_CURSES[a & 7] + ((a & 8) ? 8 : 0));
            short bg = static_cast<short>(PC_TO_CURSES[(a >> 4) & 7] + ((a & 0x80) ? 8 : 0));
            short p = pair_of(static_cast<uint8_t>(a));
            if (p != 0) init_pair(p, fg, bg);
        }
    } else if (COLOR_PAIRS >= 64) {
        term.colours = COLOURS_8;
        for (int a = 0; a < 128; ++a) {
            short p = pair_of(static_cast<uint8_t>(a));
            if (p != 0 && (a & 8) == 0)
                init_pair(p, PC_TO_CURSES[a & 7], PC_TO_CURSES[(a >> 4) & 7]);
        }
    }
}

// Curses rendition and pair of a PC attribute byte.
void rendition(uint8_t attr, attr_t* a, short* pair) {
    *a = A_NORMAL;
    *pair = 0;
    int fg = attr & 7, bg = (attr >> 4) & 7;
    switch (term.colours) {
        case COLOURS_16:
            *pair = pair_of(attr);
            return;
        case COLOURS_8:
            // Bright foregrounds become bold; a bright background cannot be shown.
            *pair = pair_of(attr);
            if (attr & 8) *a |= A_BOLD;
            return;
        case MONO:
            // The monochrome attributes: 70h reverse, 01h underline, 08h bright, 00h blank.
            if (fg == 0 && bg == 7) *a |= A_REVERSE;
            if (fg == 1 && bg == 0) *a |= A_UNDERLINE;
            if (attr & 8) *a |= A_BOLD;
            if (fg == 0 && bg == 0) *a |= A_INVIS;
            return;
    }
}

void init_glyphs() {
    for (int b = 0; b < 256; ++b) {
        wchar_t w = static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(b)));
        // A glyph the terminal would not show one column wide gets the ASCII look-alike.
        if (!term.utf8 || wcwidth(w) != 1)
            w = static_cast<wchar_t>(terminal_ascii_lookalike(static_cast<uint8_t>(b)));
        term.glyph[b] = w;
    }
}

// glyph: a character drawn instead of the cell's byte (0: the byte's own glyph).
void put_cell(int row, int column, uint16_t cell, char32_t glyph = 0) {
    attr_t a;
    short pair;
    rendition(static_cast<uint8_t>(cell >> 8), &a, &pair);
    wchar_t text[2] = {glyph != 0 ? static_cast<wchar_t>(glyph) : term.glyph[cell & 0xFF], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cc);
}

void apply_resize() {
    if (!resize_pending) return;
    resize_pending = 0;
    winsize ws{};
    if (ioctl(term.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resize_term(ws.ws_row, ws.ws_col);
    }
    term.full_repaint = true;
}

void set_cursor_visibility(int v) {
    if (v == term.cursor_visibility) return;
    curs_set(v);
    term.cursor_visibility = v;
}

void deliver(const KeyEvent* events, int n) {
    for (int i = 0; i < n; ++i) keyboard_type(events[i].bios_word, events[i].shift);
}

}  // namespace

uint32_t terminal_now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

char terminal_ascii_lookalike(uint8_t b) {
    // 00h-1Fh: the symbols; 80h-FFh: letters without accents, boxes as + - | =, blocks #.
    static const char LOW[33] = " @@****.#o#mfdd*><|!PS_|^v><L-^v";
    static const char HIGH[129] =
        "CueaaaaceeeiiiAA"   // 80h
        "EaAooouuyOUcLYPf"   // 90h
        "aiounNao?--%%!<>"   // A0h
        ":%#|++++++|+++++"   // B0h
        "++++-++++++++=++"   // C0h
        "+++++++++++#####"   // D0h
        "aBGpSsutFTOd8fen"   // E0h
        "=+><||/~o..vn2# ";  // F0h
    if (b < 0x20) return LOW[b];
    if (b == 0x7F) return '^';
    if (b < 0x80) return static_cast<char>(b);
    return HIGH[b - 0x80];
}

const char* terminal_refusal() {
    return refusal.c_str();
}

bool terminal_open() {
    if (term.open) return true;
    refusal.clear();
    std::setlocale(LC_CTYPE, "");
    term.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    term.in_fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    term.out_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (term.in_fd >= 0) term.in = fdopen(term.in_fd, "r");
    if (term.out_fd >= 0) term.out = fdopen(term.out_fd, "w");
    term.have_saved_modes = term.out_fd >= 0 && tcgetattr(term.out_fd, &term.saved_modes) == 0;
    // Installed before newterm so that the library leaves resizing to us.
    struct sigaction sa {};
    sa.sa_handler = on_resize;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
    // A type ZEP cannot drive is refused before curses is set up on it.
    if (term.out_fd >= 0) refusal = terminal_type_refusal(term.out_fd);
    if (refusal.empty() && term.in != nullptr && term.out != nullptr) {
        term.screen = newterm(nullptr, term.out, term.in);
        if (term.screen == nullptr) refusal = "the terminal could not be set up";
    }
    if (term.screen == nullptr) {
        if (term.in != nullptr)
            fclose(term.in);
        else if (term.in_fd >= 0)
            close(term.in_fd);
        if (term.out != nullptr)
            fclose(term.out);
        else if (term.out_fd >= 0)
            close(term.out_fd);
        term = Terminal{};
        signal(SIGWINCH, SIG_DFL);
        return false;
    }
    set_term(term.screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    init_colours();
    init_glyphs();
    const char* t = std::getenv("TERM");
    key_parser_init(&term.parser, t != nullptr && std::strncmp(t, "linux", 5) == 0, term.utf8);
    video_set_adapter_kind(term.colours == MONO ? 1 : 4);
    install_crash_handlers();
    term.open = true;
    term.full_repaint = true;
    term.cursor_visibility = -1;
    resize_pending = 1;  // take the real size now
    return true;
}

bool terminal_is_open() {
    return term.open;
}

bool terminal_shows_utf8() {
    return term.open && term.utf8;
}

void terminal_close() {
    if (!term.open) return;
    remove_crash_handlers();
    // Without an alternate screen the shell would come back under what ZEP drew last.
    bool clear_after = !term.suspended && !has_string("smcup") && has_string("clear");
    if (!term.suspended) endwin();
    if (clear_after) {
        write_without_padding(tigetstr("clear"));
        std::fflush(term.out);
    }
    delscreen(term.screen);
    fclose(term.in);
    fclose(term.out);
    signal(SIGWINCH, SIG_DFL);
    term = Terminal{};
}

void terminal_draw() {
    if (!term.open || term.suspended) return;
    apply_resize();
    if (!term.full_repaint && video_change_count() == term.shown_changes) return;
    term.shown_changes = video_change_count();
    const TextScreen& s = video_screen();
    int rows, columns;
    getmaxyx(stdscr, rows, columns);
    bool too_small = rows < SCREEN_ROWS || columns < SCREEN_COLUMNS;
    int draw_rows = std::min(too_small ? rows - 1 : rows, SCREEN_ROWS);
    int draw_columns = std::min(columns, SCREEN_COLUMNS);
    if (term.full_repaint) {
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    for (int r = 0; r < draw_rows; ++r) {
        for (int c = 0; c < draw_columns; ++c) {
            const int i = r * SCREEN_COLUMNS + c;
            uint16_t cell = s.cells[i];
            // A glyph over the cell, on a terminal that shows UTF-8: a wide one takes this
            // column and the next, whose own cell is then not drawn.
            char32_t glyph = term.utf8 ? s.glyph(c, r) : 0;
            int width = glyph == 0 || glyph == GLYPH_CONTINUATION ? 1 : glyph_width(glyph);
            if (width == 2 && (c + 1 >= draw_columns || s.glyph(c + 1, r) != GLYPH_CONTINUATION))
                glyph = 0, width = 1;
            if (glyph == GLYPH_CONTINUATION) continue;  // drawn with its first half
            if (term.full_repaint || cell != term.shown[i] || glyph != term.shown_glyph[i] ||
                (width == 2 && s.cells[i + 1] != term.shown[i + 1])) {
                put_cell(r, c, cell, glyph);
                term.shown[i] = cell;
                term.shown_glyph[i] = glyph;
                if (width == 2) {
                    term.shown[i + 1] = s.cells[i + 1];
                    term.shown_glyph[i + 1] = GLYPH_CONTINUATION;
                }
            }
            if (width == 2) ++c;
        }
    }
    if (too_small && rows > 0) {
        char line[96];
        std::snprintf(line, sizeof line, " Please enlarge the terminal to 80x25 (now %dx%d) ",
                      columns, rows);
        wattrset(stdscr, A_REVERSE);
        mvwaddnstr(stdscr, rows - 1, 0, line, columns);
        wclrtoeol(stdscr);
        wattrset(stdscr, A_NORMAL);
        // The row under the message must be drawn again once the terminal grows.
        if (rows - 1 < SCREEN_ROWS) {
            std::fill_n(term.shown + (rows - 1) * SCREEN_COLUMNS, SCREEN_COLUMNS, 0xFFFF);
        }
    }
    bool hidden = (s.cursor_shape & CURSOR_HIDDEN) != 0 || s.cursor_row >= draw_rows ||
                  s.cursor_column >= draw_columns;
    if (hidden) {
        set_cursor_visibility(0);
    } else {
        set_cursor_visibility(((s.cursor_shape >> 8) & 0x1F) <= 2 ? 2 : 1);
        wmove(stdscr, s.cursor_row, s.cursor_column);
    }
    term.full_repaint = false;
    wrefresh(stdscr);
}

bool terminal_read_keys(int wait_ms) {
    if (!term.open || term.suspended) return false;
    KeyEvent events[KEY_PARSER_MAX_OUT];
    for (;;) {
        if (resize_pending) terminal_draw();
        uint32_t now = terminal_now_ms();
        int held = key_parser_wait_ms(&term.parser, now);
        int timeout = wait_ms;
        if (held >= 0 && (timeout < 0 || held < timeout)) timeout = held;
        pollfd pfd{term.in_fd, POLLIN, 0};
        int ready = poll(&pfd, 1, timeout);
        if (ready < 0) return true;  // a signal: the caller looks at it and asks again
        bool got = false;
        if (ready > 0) {
            uint8_t buf[256];
            ssize_t n = read(term.in_fd, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
            now = terminal_now_ms();
            for (ssize_t i = 0; i < n; ++i) {
                int k = key_parser_feed(&term.parser, buf[i], now, events);
                deliver(events, k);
                got = got || k > 0;
            }
        }
        int k = key_parser_idle(&term.parser, terminal_now_ms(), events);
        deliver(events, k);
        got = got || k > 0;
        if (got || wait_ms == 0) return true;
        if (ready == 0 && held < 0) return true;  // a timed wait ran out
    }
}

void terminal_suspend() {
    if (!term.open || term.suspended) return;
    terminal_draw();
    def_prog_mode();
    endwin();
    term.suspended = true;
}

void terminal_resume() {
    if (!term.open || !term.suspended) return;
    term.suspended = false;
    reset_prog_mode();
    resize_pending = 1;  // the child may have seen the terminal change size
    term.full_repaint = true;
    term.cursor_visibility = -1;
    terminal_draw();
}

bool terminal_suspended_wait_key(const char* text) {
    if (!term.open || !term.suspended || term.in_fd < 0 || term.out_fd < 0) return false;
    ssize_t w = write(term.out_fd, text, std::strlen(text));
    (void)w;
    termios kept{};
    bool have = tcgetattr(term.in_fd, &kept) == 0;
    if (have) {
        termios one = kept;
        one.c_lflag &= tcflag_t(~(ICANON | ECHO));
        one.c_cc[VMIN] = 1;
        one.c_cc[VTIME] = 0;
        (void)tcsetattr(term.in_fd, TCSANOW, &one);
    }
    (void)tcflush(term.in_fd, TCIFLUSH);  // keys typed while the child ran do not count
    char byte = 0;
    ssize_t n;
    do {
        n = read(term.in_fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // The rest of a key that sends several bytes (cursor keys, function keys).
    for (;;) {
        pollfd pfd{term.in_fd, POLLIN, 0};
        if (poll(&pfd, 1, 30) <= 0) break;
        char more[16];
        if (read(term.in_fd, more, sizeof more) <= 0) break;
    }
    if (have) (void)tcsetattr(term.in_fd, TCSANOW, &kept);
    return true;
}

void terminal_bell() {
    if (term.open && !term.suspended) beep();
}
