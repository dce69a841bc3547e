// The archive-definition editor and the compare-program settings editor.
#include "shell/law_editors.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "archive/reader.h"
#include "base/help_ids.h"
#include "base/settings.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/sound.h"
#include "winlib/video.h"

namespace {

// Lets the user edit an archive definition or the compare program's settings field by field,
// straight in the settings. An entry function saves and shades the screen, shows its window and
// loops on state.editor.field_number, which picks the field and is moved on to the following one
// before editing starts. The field routines answer 0 to go on and nonzero to end the editor; on Up
// and Down the event callback changes field_number and sets moved instead. The callbacks are not
// told which editor is running, so they read it from the shared state, which serves one editor at
// a time. end_editor puts the screen back and calls the saver if one is set.
constexpr uint16_t REFUSE_HZ = 2000;
constexpr uint8_t FRAME_ATTR = 0x0F;
constexpr uint8_t VALUE_ATTR = 0x1F;
constexpr uint8_t KEY_NAME_ATTR = 0x74;
constexpr uint8_t KEY_MEANING_ATTR = 0x70;
// A whole text cell: attribute 70h in the high byte, character B1h in the low byte.
constexpr uint16_t SHADE_CELL = 0x70B1;
// Cells of text in a program or parameter field. With its two brackets such a field takes 67
// cells, columns 7 to 73 of the window.
constexpr int LONG_FIELD = 65;
// Characters a program or parameter field of a definition holds in ZEP.SAV.
constexpr int LAW_TEXT_LEN = int(MAX_LAW_TEXT) - 1;
constexpr int LAW_KEY_ROW = 13;
constexpr int COMPARE_KEY_ROW = 5;
constexpr int LAW_FIELDS = 12;
constexpr int COMPARE_FIELDS = 3;

// Characters of a program field (upper case, no blank) and of a parameter field.
constexpr const char PROGRAM_CHARS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&'()-@^_{}~?.*\\:`";
// Beyond the program characters this allows the blank, lower case, '/' and '=', which command-line
// options need; '%' must stay, for the %1 and %2 markers.
constexpr const char PARAM_CHARS[] =
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&'()-@^_{}~?.*\\/=:`";
// A definition's name takes the parameter characters; its masks the characters of a DOS
// name, '?' and '*'.
constexpr const char MASK_CHARS_EDIT[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&'()-@^_{}~`?*";

// Two texts laid over the same row: where one has a word the other has blanks, so key names and
// meanings can take different colours. Keep the columns in step when changing either.
struct KeyLine {
    const char* names;
    const char* meanings;
};
// Shown for parameter fields as well as program fields, since F2 works in both.
constexpr KeyLine PROGRAM_KEYS = {
    "     F1           F2               Ret                 Esc             ",
    "       -Help        -Test Run         -Done field         -Done Define "};
constexpr KeyLine YES_NO_KEYS = {
    "     F1         Ret               Esc                 Spc              ",
    "       -Help       -Done field       -Done Define        -Toggle Yes/No"};
// No F2 here: in a name or mask field test_program finds nothing to run, so the key only beeps.
constexpr KeyLine TEXT_KEYS = {
    "          F1               Ret                     Esc                 ",
    "            -Help             -Done field             -Done Define     "};

// Decides how many fields Up and Down wrap around, which help pages are used and which program F2
// starts.
enum EditorKind : int16_t { EDITOR_ARCHIVE = 0, EDITOR_COMPARE = 1 };

// State of the editor in use.
struct EditorState {
    int16_t field_number = 0;  // while field k is edited: k + 1 (the next field)
    bool moved = false;        // the last field was left with Up or Down
    EditorKind kind = EDITOR_ARCHIVE;
    // Points into the settings while a definition is edited; null in the compare editor and after
    // an editor ends, so users must test it.
    ArchiveLaw* law = nullptr;
    WinHandle window = -1;
    int key_row = LAW_KEY_ROW;
};
// The module's state; law_editors_reset assigns a fresh one.
struct LawEditorsState {
    EditorState editor;
    int (*settings_saver)() = nullptr;  // writes ZEP.SAV when an editor ends
};
LawEditorsState state;

// Clears the row with win_restore_line first, so nothing of the previous field's key line remains,
// then writes the names and the meanings in two passes.
void draw_key_line(const KeyLine& keys) {
    (void)win_restore_line(state.editor.window, state.editor.key_row);
    for (int pass = 0; pass < 2; ++pass) {
        const char* text = pass == 0 ? keys.names : keys.meanings;
        uint8_t attr = pass == 0 ? KEY_NAME_ATTR : KEY_MEANING_ATTR;
        for (int i = 0; text[i] != '\0'; ++i) {
            // Blanks are skipped, or the second pass would wipe out the names written by the
            // first.
            if (text[i] != ' ')
                (void)win_putc_attr(state.editor.window, i, state.editor.key_row, attr, text[i]);
        }
    }
}

// Draws brackets around width blank cells, width + 2 cells in all. The buffer has room for a width
// of at most LONG_FIELD. The text being edited starts at column + 1, inside the left bracket.
void draw_frame(int column, int row, int width) {
    char text[LONG_FIELD + 3];
    std::memset(text, ' ', size_t(width) + 2);
    text[0] = '[';
    text[width + 1] = ']';
    text[width + 2] = '\0';
    (void)win_puts_attr(state.editor.window, column, row, FRAME_ATTR, text);
}

// A value as it stands outside editing: from the frame's first cell, two blanks after.
void draw_value(int column, int row, int width, const char* value) {
    (void)win_printf_attr(state.editor.window, column, row, VALUE_ATTR, "%-*.*s  ", width, width,
                          value);
}

const char* yes_no(uint16_t value) {
    // Both answers are three characters long, so one overwrites the other completely.
    return value != 0 ? "Yes" : " No";
}

// Removes trailing blanks only; a buffer of nothing but blanks becomes the empty string.
void trim(char* buffer) {
    size_t n = std::strlen(buffer);
    while (n > 0 && buffer[n - 1] == ' ') buffer[--n] = '\0';
}

// Esc or a stop by the event routine: 0 when the user moved to another field, else 1.
int left_without_enter(int column, int row, int width, const char* stored) {
    // With moved unset the user is leaving the editor, and the 1 ends the caller's loop. After Up
    // or Down the stored value is drawn over the frame, so text typed but not confirmed with Enter
    // is dropped.
    if (!state.editor.moved) return 1;
    draw_value(column, row, width, stored);
    return 0;
}

// The program a test run (F2) of the field being edited starts, or nullptr.
const char* test_program() {
    if (state.editor.kind == EDITOR_COMPARE) return settings().compare_law.compare_program;
    if (state.editor.law == nullptr) return nullptr;
    // field_number is one ahead of the field being edited, hence the - 1. In the parameters of
    // Del, field 7, it holds 8, and case 7 gives the delete program.
    switch (state.editor.field_number - 1) {
        case 4:
        case 5:
            return state.editor.law->list_program;
        case 6:
        case 7:
            return state.editor.law->delete_program;
        case 8:
        case 9:
            return state.editor.law->extract_program;
        case 10:
        case 11:
            return state.editor.law->add_program;
        default:
            return nullptr;
    }
}

// Runs the stored program without parameters, not the text being typed: a new name has to be
// confirmed with Enter before F2 can try it. The cursor is hidden around the message boxes and
// shown again because editing continues afterwards.
void test_run() {
    beep(REFUSE_HZ);
    const char* program = test_program();
    if (program == nullptr || program[0] == '\0') return;
    if (reader_named(program)) {  // no program to run: ZEP reads such archives itself
        cursor_hide();
        msg_box("ZEP:READ: ZEP reads zip, 7z and tar archives itself");
        cursor_show();
        return;
    }
    int16_t result = run_program(RUN_SHOW_WAIT, program, nullptr);
    if (result == 0) return;
    cursor_hide();
    msg_box(result == 1 ? "Out of memory" : "ZEP is unable to run that program");
    cursor_show();
}

// A short text field (name or mask) of the archive-definition editor.
int edit_text_field(char* stored, size_t size, int column, int row, int width, const char* chars,
                    bool mask) {
    // The edit works on a copy, and stored changes only after Enter (result 1). Leaving any other
    // way keeps the old value.
    draw_frame(column, row, width);
    draw_key_line(TEXT_KEYS);
    char buffer[LONG_FIELD + 3] = {};
    std::snprintf(buffer, sizeof buffer, "%.*s", int(size - 1), stored);
    cursor_show();
    int16_t result = win_edit_field(state.editor.window, buffer, width, column + 1, row, chars,
                                    mask ? 1 : 0, law_field_help, win_read_key, law_field_event);
    cursor_hide();
    if (result != 1) return left_without_enter(column, row, width, stored);
    trim(buffer);
    if (mask) {
        // A '*' stands for '?' up to the end of the mask, as in a DOS name.
        char* star = std::strchr(buffer, '*');
        if (star != nullptr) {
            for (char* p = star; p < buffer + width; ++p) *p = '?';
            buffer[width] = '\0';
        }
    }
    std::snprintf(stored, size, "%s", buffer);
    draw_value(column, row, width, stored);
    return 0;
}

// A Yes/No field: Space toggles it, Enter and Down go on, Up goes back, Esc ends the
// editor. In the archive-definition editor S toggles the Screen setting as well.
int edit_yes_no(uint16_t* value, int column, int row, int next, int previous,
                uint16_t* screen_value, int screen_column, int screen_row) {
    // Unlike the text fields, this one changes *value at each Space, so Esc ends the editor but
    // keeps the toggles already made.
    draw_frame(column, row, 3);
    // Set before the loop, so Enter and Down need only leave it; Up replaces it with previous.
    state.editor.field_number = int16_t(next);
    draw_key_line(YES_NO_KEYS);
    for (;;) {
        (void)win_printf(state.editor.window, column + 1, row, "%3s", yes_no(*value));
        KeyCode key = get_key();
        if (key == KEY_SPACE) {
            *value = *value != 0 ? 0 : 1;
        } else if (screen_value != nullptr && (key == 'S' || key == 's')) {
            *screen_value = *screen_value != 0 ? 0 : 1;
            // The Screen setting is not a stop of its own in the definition editor, so it is
            // redrawn from here when S changes it.
            draw_value(screen_column, screen_row, 3, yes_no(*screen_value));
        } else if (key == KEY_F1) {
            law_field_help();
        } else if (key == KEY_ENTER || key == KEY_DOWN) {
            break;
        } else if (key == KEY_UP) {
            state.editor.field_number = int16_t(previous);
            break;
        } else if (key == KEY_ESC || key == KEY_CTRL || key == KEY_CTRL_C) {
            draw_value(column, row, 3, yes_no(*value));
            return 1;
        } else {
            beep(REFUSE_HZ);
        }
    }
    draw_value(column, row, 3, yes_no(*value));
    return 0;
}

// The shade behind an editor, and the saved screen rising back into place after it.
uint16_t* shade_screen() {
    // On success the caller owns the saved picture and must hand it to end_editor. On null nothing
    // has been drawn yet, so the caller can report the failure and return.
    auto* saved = new (std::nothrow) uint16_t[SCREEN_COLUMNS * SCREEN_ROWS];
    if (saved == nullptr) return nullptr;
    video_get_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved);
    static uint16_t shade[SCREEN_COLUMNS * SCREEN_ROWS];
    for (uint16_t& cell : shade) cell = SHADE_CELL;
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, shade);
    return saved;
}

void end_editor(uint16_t* saved) {
    // Drops the pointer to the definition before the saver runs, so the callbacks have no stale
    // definition to use.
    state.editor.kind = EDITOR_ARCHIVE;
    state.editor.law = nullptr;
    (void)win_hide(state.editor.window);
    // Draws the saved picture with its top one row higher on each pass, from the bottom row up to
    // row 1, where the whole screen is back.
    for (int n = SCREEN_ROWS; n >= 1; --n) {
        video_put_rect(1, n, SCREEN_COLUMNS, SCREEN_ROWS, saved);
        beep(0);
    }
    delete[] saved;
    if (state.settings_saver != nullptr) (void)state.settings_saver();
}

// Where each field of the archive-definition editor stands.
struct LawField {
    // column is the cell of the left bracket. Enabled, at 59 with width 3, has brackets at 59 and
    // 63 and its text at 60 to 62 while edited; outside editing the value starts at 59 and two
    // blanks cover the rest.
    int column, row, width;
};
// The index is the field number, so the order here is the order of Enter, Up and Down. From 4 on,
// even fields are programs and odd ones parameters, and archive_law_edit, draw_law and
// test_program count on that.
constexpr LawField LAW_FIELD_AT[LAW_FIELDS] = {
    {7, 1, 12}, {28, 1, 8}, {44, 1, 3}, {59, 1, 3},   // name, masks, Enabled
    {7, 3, 65}, {7, 4, 65}, {7, 5, 65}, {7, 6, 65},   // list, delete
    {7, 7, 65}, {7, 8, 65}, {7, 9, 65}, {7, 10, 65},  // extract, add
};
constexpr LawField LAW_SCREEN_AT = {9, 11, 3};

// The program, parameters, template and order of law k (0 list .. 3 add).
struct LawTexts {
    // The pointers lead into the definition itself, so what is stored through them changes the
    // settings. required is how many markers the parameters must have: 1 for %1, 2 for %1 and %2.
    char* program;
    char* params;
    char* templ;
    uint16_t* order;
    int required;
};
LawTexts law_texts(ArchiveLaw& law, int k) {
    switch (k) {
        case 0:
            return {law.list_program, law.list_params, law.list_template, &law.list_order, 1};
        case 1:
            return {law.delete_program, law.delete_params, law.delete_template, &law.delete_order,
                    2};
        case 2:
            return {law.extract_program, law.extract_params, law.extract_template,
                    &law.extract_order, 2};
        default:
            return {law.add_program, law.add_params, law.add_template, &law.add_order, 2};
    }
}

void draw_law(const ArchiveLaw& law) {
    const LawField* f = LAW_FIELD_AT;
    draw_value(f[0].column, f[0].row, f[0].width, law.type_name);
    draw_value(f[1].column, f[1].row, f[1].width, law.name_mask);
    draw_value(f[2].column, f[2].row, f[2].width, law.ext_mask);
    draw_value(f[3].column, f[3].row, f[3].width, yes_no(law.enabled));
    // Must stay in the order of LAW_FIELD_AT from field 4 on, as text i is drawn at field 4 + i.
    const char* texts[] = {law.list_program,  law.list_params,     law.delete_program,
                           law.delete_params, law.extract_program, law.extract_params,
                           law.add_program,   law.add_params};
    for (int i = 0; i < 8; ++i) {
        draw_value(f[4 + i].column, f[4 + i].row, f[4 + i].width, texts[i]);
    }
    draw_value(LAW_SCREEN_AT.column, LAW_SCREEN_AT.row, LAW_SCREEN_AT.width,
               yes_no(law.screen_save));
}

}  // namespace

// Called by win_edit_field during an edit: 1 stops the edit, 0 lets it go on. A stop with moved
// unset, as for -3, makes left_without_enter end the whole editor.
int law_field_event(int event) {
    int fields = state.editor.kind == EDITOR_COMPARE ? COMPARE_FIELDS : LAW_FIELDS;
    switch (event) {
        case KEY_F2:
            test_run();
            return 0;
        case KEY_UP:
            // Two back, because field_number is already one ahead: from field 5 it goes 6 to 4.
            // From field 0 it goes 1 to -1, and adding the 12 fields of a definition gives 11, the
            // last.
            state.editor.field_number = int16_t(state.editor.field_number - 2);
            if (state.editor.field_number < 0)
                state.editor.field_number = int16_t(state.editor.field_number + fields);
            state.editor.moved = true;
            return 1;
        case KEY_DOWN:
            // field_number already names the next field, so only the step past the last one needs
            // handling: 12 becomes 0 in a definition.
            if (state.editor.field_number > fields - 1) state.editor.field_number = 0;
            state.editor.moved = true;
            return 1;
        case -3:
            beep(REFUSE_HZ);
            return 1;
        case -1:
        case -2:
            beep(REFUSE_HZ);
            return 0;
        default:
            return 0;
    }
}

void law_field_help() {
    // The page follows field_number, which is one ahead: the Name field asks for HELP_LAW_FIELDS +
    // 1.
    help_context((state.editor.kind == EDITOR_COMPARE ? HELP_COMPARE_FIELDS : HELP_LAW_FIELDS) +
                 state.editor.field_number);
}

// The long field at column, row: edited until Enter gives text that accept takes (it
// stores the value and returns true; else it shows why and the field is edited again),
// or the field is left another way. 0 stored; else what left_without_enter answers.
template <typename Accept>
int edit_long_field(char* stored, int column, int row, const char* chars, int upper,
                    Accept accept) {
    draw_frame(column, row, LONG_FIELD);
    draw_key_line(PROGRAM_KEYS);
    char buffer[MAX_LAW_TEXT + 1] = {};
    // Filled once, outside the loop, so refused text stays in the field for the user to correct.
    std::snprintf(buffer, sizeof buffer, "%.*s", LAW_TEXT_LEN, stored);
    for (;;) {
        cursor_show();
        int16_t result =
            win_edit_field(state.editor.window, buffer, LONG_FIELD, column + 1, row, chars, upper,
                           law_field_help, win_read_key, law_field_event);
        cursor_hide();
        if (result != 1) return left_without_enter(column, row, LONG_FIELD, stored);
        trim(buffer);
        if (accept(buffer)) {
            // Draws stored rather than buffer, since accept may store something other than what
            // was typed, such as the path find_program found.
            draw_value(column, row, LONG_FIELD, stored);
            return 0;
        }
    }
}

// The field is recognised by comparing addresses, so stored must be the definition's own array and
// not a copy. In the compare editor law is null, and the reader's name is looked up like any other
// program.
int edit_program_field(char* stored, int column, int row) {
    // ZEP's own reader lists and reads (List and Extr); it deletes and adds nothing.
    const bool reads = state.editor.law != nullptr && (stored == state.editor.law->list_program ||
                                                       stored == state.editor.law->extract_program);
    return edit_long_field(stored, column, row, PROGRAM_CHARS, 1, [&](const char* text) {
        if (reads && reader_named(text)) {
            std::snprintf(stored, MAX_LAW_TEXT, "%s", READER_NAME);
            return true;
        }
        char found[PATH_BUF];
        if (find_program(text, found) != 1) {
            msg_box("Can't find that program. Try again.");
            return false;
        }
        // The path found is stored in place of the typed name, cut to LAW_TEXT_LEN characters.
        std::snprintf(stored, MAX_LAW_TEXT, "%.*s", LAW_TEXT_LEN, found);
        return true;
    });
}

int edit_params_field(char* template_buffer, char* stored, uint16_t* order, int column, int row,
                      int required) {
    return edit_long_field(stored, column, row, PARAM_CHARS, 0, [&](const char* text) {
        // Turns the typed text into the template and gives a value for order; 0 means the required
        // markers are missing. On success text, template and order are set together, because they
        // describe the same parameters.
        int converted = convert_template(template_buffer, text, required);
        if (converted == 0) {
            msg_box(required == 1 ? "Must specify '%1' parameter."
                                  : "Must specify '%1' and '%2' parameters.");
            return false;
        }
        std::snprintf(stored, MAX_LAW_TEXT, "%.*s", LAW_TEXT_LEN, text);
        *order = uint16_t(int16_t(converted));
        return true;
    });
}

void compare_law_editor() {
    uint16_t* saved = shade_screen();
    if (saved == nullptr) {
        msg_box("Out of memory");
        return;
    }
    state.editor.window = screen_windows().compare_editor;
    state.editor.key_row = COMPARE_KEY_ROW;
    state.editor.kind = EDITOR_COMPARE;
    state.editor.law = nullptr;
    (void)win_hide(state.editor.window);
    (void)win_show(state.editor.window);
    draw_value(7, 1, LONG_FIELD, settings().compare_law.compare_program);
    draw_value(7, 2, LONG_FIELD, settings().compare_law.compare_params);
    draw_value(9, 3, 3, yes_no(settings().compare_law.compare_screen_save));

    state.editor.field_number = 0;
    for (bool done = false; !done;) {
        state.editor.moved = false;
        switch (state.editor.field_number) {
            case 0:
                state.editor.field_number = 1;
                done = edit_program_field(settings().compare_law.compare_program, 7, 1) != 0;
                break;
            case 1: {
                state.editor.field_number = 2;
                // compare_order is signed while edit_params_field takes an unsigned pointer, so a
                // local copy goes in and comes back. If the field is left without Enter, the same
                // value is written back.
                uint16_t order = uint16_t(settings().compare_law.compare_order);
                done =
                    edit_params_field(settings().compare_law.compare_template,
                                      settings().compare_law.compare_params, &order, 7, 2, 2) != 0;
                settings().compare_law.compare_order = int16_t(order);
                break;
            }
            default:
                // Next is 0 and previous is 1, so Enter or Down on this last field returns to the
                // program. The null screen_value turns the S key off.
                done = edit_yes_no(&settings().compare_law.compare_screen_save, 9, 3, 0, 1, nullptr,
                                   0, 0) != 0;
                break;
        }
    }
    end_editor(saved);
}

// index counts from 0, the title from 1; an index out of range does nothing. Fields are stored one
// by one as they are confirmed, so Esc gives up only the text being typed and earlier changes
// stay.
void archive_law_edit(int index) {
    if (index < 0 || index >= ARCHIVE_LAW_COUNT) return;
    uint16_t* saved = shade_screen();
    if (saved == nullptr) {
        msg_box("Out of memory");
        return;
    }
    ArchiveLaw& law = settings().archive_laws[index];
    state.editor.window = screen_windows().law_editor;
    state.editor.key_row = LAW_KEY_ROW;
    state.editor.kind = EDITOR_ARCHIVE;
    state.editor.law = &law;
    (void)win_hide(state.editor.window);
    (void)win_show(state.editor.window);
    (void)win_printf(state.editor.window, 31, 0, " Archive Law %d ", index + 1);
    draw_law(law);

    state.editor.field_number = 0;
    for (bool done = false; !done;) {
        state.editor.moved = false;
        int k = state.editor.field_number >= 0 && state.editor.field_number < LAW_FIELDS
                    ? state.editor.field_number
                    : 0;
        const LawField& f = LAW_FIELD_AT[k];
        // On the last field this is 12 and is not wrapped to 0 yet: F2 needs 12 - 1 = 11 to find
        // the add program, and help needs it for its page.
        state.editor.field_number = int16_t(k + 1 < LAW_FIELDS ? k + 1 : LAW_FIELDS);
        int ended = 0;
        if (k == 0) {
            ended = edit_text_field(law.type_name, sizeof law.type_name, f.column, f.row, f.width,
                                    PARAM_CHARS, false);
        } else if (k == 1) {
            ended = edit_text_field(law.name_mask, sizeof law.name_mask, f.column, f.row, f.width,
                                    MASK_CHARS_EDIT, true);
        } else if (k == 2) {
            ended = edit_text_field(law.ext_mask, sizeof law.ext_mask, f.column, f.row, f.width,
                                    MASK_CHARS_EDIT, true);
        } else if (k == 3) {
            // Compared after the edit, so toggling twice counts as no change and
            // law_enabled_by_user is not called.
            const uint16_t was = law.enabled;
            ended = edit_yes_no(&law.enabled, f.column, f.row, 4, 2, &law.screen_save,
                                LAW_SCREEN_AT.column, LAW_SCREEN_AT.row);
            if (law.enabled != was) law_enabled_by_user(index);  // saved as the user left it
        } else if ((k - 4) % 2 == 0) {
            ended = edit_program_field(law_texts(law, (k - 4) / 2).program, f.column, f.row);
        } else {
            // Field 9 gives (9 - 4) / 2 = 2, the extract law, and its odd number makes it the
            // parameters.
            LawTexts t = law_texts(law, (k - 4) / 2);
            ended = edit_params_field(t.templ, t.params, t.order, f.column, f.row, t.required);
        }
        // Enter on the last field starts again at the first.
        if (!state.editor.moved && state.editor.field_number >= LAW_FIELDS)
            state.editor.field_number = 0;
        done = ended != 0;
    }
    end_editor(saved);
}

namespace {

constexpr uint8_t CHOOSER_BAR_ATTR = 0x70;
// Rows 0 to 2 of the chooser hold the frame, the heading and the rule under it.
constexpr int CHOOSER_FIRST_ROW = 3;

void chooser_row(const ListWidget& list, int row, int item, bool) {
    const ArchiveLaw& law = settings().archive_laws[item];
    // Room for the longest result: 8 characters, a dot, 3 characters and the closing null make 13.
    // The widths in the format below place the columns under the headings at 2, 6, 20 and 35.
    char files[14];
    std::snprintf(files, sizeof files, "%.8s.%.3s", law.name_mask, law.ext_mask);
    (void)win_printf(list.window, 2, list.first_row + row, "%2d  %-12.12s  %-12s   %s", item + 1,
                     law.type_name, files, law.enabled != 0 ? "Yes" : " No");
}

// Enter runs the whole editor inside this callback, and the chooser carries on when it returns.
// Keys answered with ignored are left to list_run.
ListKey chooser_key(ListWidget& list, KeyCode key) {
    switch (key) {
        case KEY_ENTER:
            archive_law_edit(list_item(list));
            return ListKey::redraw;  // the definition may have changed
        case KEY_F1:
            help_context(HELP_ARCHIVE_LAWS);
            return ListKey::handled;
        case KEY_ESC:
        case KEY_CTRL:
        case KEY_CTRL_C:
            return ListKey::done;
        default:
            return ListKey::ignored;
    }
}

}  // namespace

// The chooser stays shown while a definition is edited: shade_screen saves it with the rest of the
// screen and end_editor brings it back, so it is hidden only once the list ends.
void archive_law_editor() {
    (void)win_show(screen_windows().law_chooser);
    ListWidget list;
    list.window = screen_windows().law_chooser;
    list.first_row = CHOOSER_FIRST_ROW;
    list.column = 1;
    list.width = 46;
    list.rows = ARCHIVE_LAW_COUNT;
    list.count = ARCHIVE_LAW_COUNT;
    list.bar_attr = CHOOSER_BAR_ATTR;
    list.draw_row = chooser_row;
    list_draw(list);
    (void)list_run(list, chooser_key);
    (void)win_hide(screen_windows().law_chooser);
}

// The saver's result is not looked at; with nullptr an editor ends without saving.
void law_editors_set_saver(int (*saver)()) {
    state.settings_saver = saver;
}

// Also forgets the saver, so law_editors_set_saver must be called again afterwards. Not for use
// while an editor is open, as its window and definition would be lost.
void law_editors_reset() {
    state = LawEditorsState{};
}
