/*
 * Loads the terminfo entry TERM names as a temporary probe, checks that it has a cursor-addressing
 * string, and makes the previous entry current again before giving its verdict.
 */
#include "winlib/terminal_type.h"

#include <cstdlib>

#include "dos/dos.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

std::string terminal_type_refusal(int out_fd) {
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0')
        return "TERM is not set, so ZEP cannot tell what terminal this is (set it, e.g. "
               "TERM=xterm)";
    std::string named = "the terminal type \"" + dos_printable(type) + "\" (TERM)";
    TERMINAL* saved = cur_term;
    int status = 0;
    // With &status passed, setupterm() returns an error here instead of printing a message and
    // ending the program.
    if (setupterm(nullptr, out_fd, &status) != OK) {
        return named + " is not known here (no terminfo entry), so ZEP cannot drive it";
    }
    const char* cup = tigetstr("cup");
    bool addressing = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
    // cup points into the probe entry, so it is tested before that entry is freed.
    TERMINAL* probe = set_curterm(saved);
    del_curterm(probe);
    if (!addressing) return named + " cannot move the cursor, so ZEP cannot draw its screen there";
    return "";
}
