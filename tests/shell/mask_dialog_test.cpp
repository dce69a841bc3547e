// The scan-mask dialog: masks accepted and refused, Esc, F1 and the field's limits.
#include "shell/mask_dialog.h"

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "shell/help.h"
#include "support/dialog_script.h"
#include "support/shell_script.h"

namespace {

// Screen cell where the mask field begins, column 34 and row 10. The text checks read from here,
// and the cursor check counts typed characters from it.
constexpr int FIELD_X = 26 + 8, FIELD_Y = 8 + 2;

// Each test begins with the beep count cleared and the screen built. A failed build is fatal in
// SetUp, so the test body does not run on missing windows.
class MaskDialogTest : public ScreenFixture {
   protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sound_reset();
        ASSERT_TRUE(build());
    }
};

// Reads all 12 cells of the field, trailing blanks included, so expected texts are padded: "*.*"
// is followed by nine blanks. ScreenFixture::cells takes the row before the column, the other way
// round from screen_text.
std::string field_text() {
    return ScreenFixture::cells(FIELD_Y, FIELD_X, 12);
}

// Only queues the keys; the dialog reads them once the step has returned. The cast to uint8_t
// keeps a byte above 127 from turning negative where char is signed.
void type(const std::string& text) {
    for (char c : text) push_key(KeyCode(uint8_t(c)));
}

struct MaskCase {
    const char* keys;  // typed over the proposed "*.*", then Enter
    int result;
    const char* mask;  // mask_text afterwards
    const char* name_pattern;
    const char* ext_pattern;
    int16_t matches_all;
    int beeps;
};

TEST_F(MaskDialogTest, AcceptsValidMasksAndTurnsLettersToCapitals) {
    const MaskCase cases[] = {
        {"*.exe", 1, "*.EXE", "????????", "EXE", 0, 0},
        {"*", 1, "*", "????????", "???", 1, 0},
        {"ab", 1, "AB", "AB", "???", 0, 0},
        {"a*b.c", 1, "A*B.C", "A???????", "C", 0, 0},
        {"verylongname", 1, "VERYLONGNAME", "VERYLONG", "???", 0, 0},
        // The 13th character does not fit: a beep, and the 12 typed stay.
        {"abcdefgh.txtx", 1, "ABCDEFGH.TXT", "ABCDEFGH", "TXT", 0, 1},
        // Characters outside the field's set are refused one by one.
        {"a<b>", 1, "AB", "AB", "???", 0, 2},
    };
    for (const MaskCase& c : cases) {
        // Brings back "*.*" and a beep count of zero, so no case sees the mask or beeps of the one
        // before.
        mask_reset();
        sound_reset();
        int result = -1;
        run_dialog([&] { result = mask_dialog(); }, {[&] {
                       type(c.keys);
                       push_key(KEY_ENTER);
                   }});
        EXPECT_EQ(result, c.result) << c.keys;
        EXPECT_STREQ(mask_text, c.mask) << c.keys;
        EXPECT_STREQ(mask_name_pattern, c.name_pattern) << c.keys;
        EXPECT_STREQ(mask_ext_pattern, c.ext_pattern) << c.keys;
        EXPECT_EQ(mask_matches_all, c.matches_all) << c.keys;
        EXPECT_EQ(beep_count(), c.beeps) << c.keys;
        EXPECT_FALSE(win_is_shown(screen_windows().mask_dialog));
    }
}

TEST_F(MaskDialogTest, RefusedMasksBeepAndOfferTheOldMaskAgain) {
    // Here the mask is refused as a whole on Enter, with one beep. ':' and '\' do get into the
    // field, unlike '<' above, which is refused as it is typed.
    const char* const REFUSED[] = {"a.b.c", "a:b", "\\x", "ab.c:", ""};
    for (const char* keys : REFUSED) {
        mask_reset();
        sound_reset();
        std::string shown_again;
        int result = -1;
        run_dialog([&] { result = mask_dialog(); }, {
                                                        [&] {
                                                            EXPECT_EQ(field_text(), "*.*         ");
                                                            type(keys);
                                                            // With nothing typed, Enter would take the proposed
                                                            // "*.*". Three Del keys remove its three characters,
                                                            // so that an empty field is what gets entered.
                                                            if (*keys == '\0') {
                                                                for (int i = 0; i < 3; ++i)
                                                                    push_key(KEY_DEL);
                                                            }
                                                            push_key(KEY_ENTER);
                                                        },
                                                        [&] {
                                                            // The dialog is still open after the refusal, so
                                                            // this step runs at its next wait for a key. The
                                                            // result of 0 comes from the Esc pushed here.
                                                            shown_again = field_text();
                                                            push_key(KEY_ESC);
                                                        },
                                                    });
        EXPECT_EQ(shown_again, "*.*         ") << keys;
        EXPECT_EQ(result, 0) << keys;
        EXPECT_EQ(beep_count(), 1) << keys;
        EXPECT_STREQ(mask_text, "*.*") << keys;
        EXPECT_EQ(mask_matches_all, 1) << keys;
    }
}

TEST_F(MaskDialogTest, EscKeepsTheMaskAndF1ShowsTheMaskPageWithTheCursorBackInTheField) {
    // A mask other than "*.*" lets the final checks tell a mask that was kept from one set back to
    // the default.
    mask_parse("*.TXT", mask_name_pattern, mask_ext_pattern);
    mask_apply("*.TXT", 1);
    cursor_hide();  // as on the main screen
    std::string title;
    bool cursor_hidden_in_help = false;
    int result = -1;
    run_dialog([&] { result = mask_dialog(); },
               {
                   [] {
                       EXPECT_EQ(field_text(), "*.TXT       ");
                       EXPECT_NE(video_screen().cursor_shape, CURSOR_HIDDEN);
                       type("*.");
                       push_key(KEY_F1);
                   },
                   [&] {
                       title = ScreenFixture::cells(6, 9, 61);
                       cursor_hidden_in_help = video_screen().cursor_shape == CURSOR_HIDDEN;
                       push_key(KEY_ESC);
                   },
                   [] {
                       EXPECT_FALSE(win_is_shown(screen_windows().context_help));
                       EXPECT_NE(video_screen().cursor_shape, CURSOR_HIDDEN);
                       // Two characters were typed before F1, so the cursor must return to column
                       // 36, not to the start of the field.
                       EXPECT_EQ(video_screen().cursor_column, FIELD_X + 2);
                       EXPECT_EQ(video_screen().cursor_row, FIELD_Y);
                       push_key('c');
                       push_key(KEY_ESC);
                   },
               });
    EXPECT_NE(title.find("[ Scan Mask ]"), std::string::npos);
    EXPECT_TRUE(cursor_hidden_in_help);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(mask_text, "*.TXT");
    EXPECT_STREQ(mask_ext_pattern, "TXT");
    EXPECT_EQ(video_screen().cursor_shape, CURSOR_HIDDEN);  // hidden again afterwards
    EXPECT_EQ(beep_count(), 0);
}

using MaskShellTest = ShellTest;

TEST_F(MaskShellTest, F3SetsTheMaskShownInScanStyleWithoutAskingForANewScan) {
    scan_and_group();
    ASSERT_EQ(rescan_needed, 0);
    run_shell_script({
        [] {
            push_key(KEY_F3);
            type("*.txt");
            push_key(KEY_ENTER);
        },
        [] {
            EXPECT_FALSE(win_is_shown(screen_windows().mask_dialog));
            EXPECT_EQ(::screen_text(39, 5, 12), "*.TXT       ");
            // Opening the dialog again and leaving with Esc must not disturb the mask already set.
            push_key(KEY_F3);
            push_key(KEY_ESC);
        },
        [] { EXPECT_EQ(::screen_text(39, 5, 12), "*.TXT       "); },
    });
    EXPECT_STREQ(mask_text, "*.TXT");
    EXPECT_EQ(rescan_needed, 0);  // the new mask counts from the next scan on
}

}  // namespace
