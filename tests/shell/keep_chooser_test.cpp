// Setup, Copy to Keep: the rule under the bar on Enter is the one G keeps by, and it is
// remembered in the user's settings file; Esc leaves both as they were.
#include "shell/keep_chooser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fileops/tag_groups.h"
#include "support/dialog_script.h"
#include "support/shell_script.h"
#include "winlib/keyboard.h"

namespace {

class KeepChooserTest : public ShellTest {
   protected:
    void SetUp() override {
        ShellTest::SetUp();
        setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        ShellTest::TearDown();
    }
    std::string settings() {
        std::ifstream in(root_ + "/xdg/zep/zep.conf");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(KeepChooserTest, EnterTakesTheRuleAndRemembersIt) {
    run_dialog(keep_rule_chooser, {[] {
                   push_key(KEY_DOWN);
                   push_key(KEY_DOWN);
                   push_key(KEY_ENTER);
               }});
    EXPECT_EQ(tag_groups_rule(), KeepRule::newest);
    EXPECT_EQ(settings(), "keep=newest\n");
    // The bar starts on the rule in force; Esc keeps it.
    run_dialog(keep_rule_chooser, {[] { push_key(KEY_ESC); }});
    EXPECT_EQ(tag_groups_rule(), KeepRule::newest);
    run_dialog(keep_rule_chooser, {[] {
                   push_key(KEY_DOWN);
                   push_key(KEY_ENTER);
               }});
    EXPECT_EQ(tag_groups_rule(), KeepRule::shortest);
    EXPECT_EQ(settings(), "keep=shortest\n");
}

}  // namespace
