// Setup, Copy to Keep: a line per keep rule; Enter takes the rule under the bar and
// remembers it, Esc leaves the rule as it was.
#include "shell/keep_chooser.h"

#include <string>

#include "base/help_ids.h"
#include "dos/dos.h"
#include "fileops/tag_groups.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/sound.h"
#include "winlib/window.h"

namespace {

constexpr int RULE_LINES = 5;  // the rules of KeepRule, in its order
constexpr int BAR_CELLS = 21;
constexpr uint8_t BAR_ATTR = 0x0F;

}  // namespace

void keep_rule_chooser() {
    const WinHandle window = screen_windows().keep_chooser;
    (void)win_show(window);
    ListWidget list;
    list.window = window;
    list.first_row = 1;
    list.column = 1;
    list.width = int16_t(BAR_CELLS);
    list.rows = RULE_LINES;
    list.count = RULE_LINES;
    list.bar_attr = BAR_ATTR;
    list.top = 0;
    list.cursor = int16_t(tag_groups_rule());  // the bar starts on the rule in force
    const KeyCode last = list_run(list, chooser_key<HELP_FILE_ACTIONS>);
    (void)win_hide(window);
    if (last != KEY_ENTER) return;
    const auto rule = KeepRule(list_item(list));
    tag_groups_set_rule(rule);
    (void)dos_user_settings_set("keep", {keep_rule_name(rule)});
    status_linef("G keeps the %s copy of each group", keep_rule_name(rule));
}
