// The settings editors with pushed keys: field order, wrapping, the placeholder and
// program checks, the order words, and ZEP.SAV rewritten byte for byte.
#include "shell/law_editors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "base/settings.h"
#include "startup/config.h"
#include "support/shell_script.h"
#include "winlib/keyboard.h"

namespace {

void keys(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) push_key(KeyCode(uint8_t(*p)));
}

class LawEditors : public ShellTest {
   protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        ShellTest::SetUp();
        law_editors_set_saver(save_settings);
        write_file('D', "BIN/FC.EXE", "");
        write_file('D', "BIN/unzip", "");
        ASSERT_EQ(dos_setenv("PATH", "D:\\BIN"), 0);
    }
    void TearDown() override {
        ShellTest::TearDown();
        setenv("PATH", saved_path_.c_str(), 1);
    }

    // ZEP.SAV holds exactly the ten definitions and the compare block now in memory.
    void expect_saved_exactly() {
        std::ifstream in(root_ + "/cfg/ZEP.SAV", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string expected(reinterpret_cast<const char*>(settings().archive_laws),
                             sizeof settings().archive_laws);
        expected.append(reinterpret_cast<const char*>(&settings().compare_law),
                        sizeof settings().compare_law);
        ASSERT_EQ(s.str().size(), size_t(CONFIG_FILE_SIZE));
        EXPECT_TRUE(s.str() == expected);
    }

    // Text of the message box while it waits for its key.
    std::string message() { return screen_text(11, 12, 58); }

    std::string saved_path_;
};

TEST_F(LawEditors, CompareEditorFieldsChecksAndWrapping) {
    std::string refused_program, refused_params;
    run_shell_script({
        [] {
            push_key('C');
            push_key(KEY_UP);  // Up on the program goes to the screen field
            push_key(KEY_SPACE);
            push_key(KEY_ENTER);  // and Enter there back to the program
            keys("NOSUCH\r");
        },
        [&] {
            refused_program = message();
            keys("x");  // the message's key; the field shows the typed text again
            keys("FC\r%1\r");
        },
        [&] {
            refused_params = message();
            keys("x/A %2 %1\r");
            push_key(KEY_ESC);  // on the screen field: the editor ends
        },
    });
    EXPECT_NE(refused_program.find("Can't find that program. Try again."), std::string::npos);
    EXPECT_NE(refused_params.find("Must specify '%1' and '%2' parameters."), std::string::npos);
    EXPECT_STREQ(settings().compare_law.compare_program, "D:\\BIN\\FC.EXE");
    EXPECT_STREQ(settings().compare_law.compare_params, "/A %2 %1");
    EXPECT_STREQ(settings().compare_law.compare_template, "/A %s %s");
    EXPECT_EQ(settings().compare_law.compare_order, -1);
    EXPECT_EQ(settings().compare_law.compare_screen_save, 1);
    expect_saved_exactly();
}

TEST_F(LawEditors, CompareEditorLooksAsDesigned) {
    std::string frame, field, keys_text;
    uint8_t key_attr = 0, meaning_attr = 0, field_attr = 0;
    run_shell_script({
        [] { push_key('C'); },
        [&] {
            // Window at column 1, row 2: the frame title, the program field being edited in
            // its frame, and the program fields' key line on window row 5.
            frame = ::screen_text(1, 2, 76);
            field = ::screen_text(8, 3, 67);
            field_attr = screen_attr(8, 3);
            keys_text = ::screen_text(1, 7, 72);
            key_attr = screen_attr(6, 7);      // "F1"
            meaning_attr = screen_attr(8, 7);  // "-Help"
            push_key(KEY_ESC);
        },
    });
    EXPECT_NE(frame.find(" Ascii Comparison Program "), std::string::npos) << frame;
    EXPECT_EQ(field, "[FC.EXE" + std::string(59, ' ') + "]");
    EXPECT_EQ(field_attr, 0x0F);
    EXPECT_EQ(keys_text,
              "     F1-Help      F2-Test Run      Ret-Done field      Esc-Done Define  ");
    EXPECT_EQ(key_attr, 0x74);
    EXPECT_EQ(meaning_attr, 0x70);
}

TEST_F(LawEditors, ArchiveEditorFieldsInOrder) {
    run_shell_script({
        [] {
            push_key('A');
            push_key(KEY_ENTER);    // the first definition
            keys("ZIP\r*\rZIP\r");  // name, name mask ('*' fills with '?'), extension mask
            keys(" S\r");           // Enabled yes, Screen yes
            keys("UNZIP\r-l\r");    // the list parameters need %1
        },
        [] {
            keys("x-l %1\r");
            push_key(KEY_DOWN);  // the delete program is left as it was
            keys("-d %2 %1\r");  // delete parameters: %2 first
            push_key(KEY_UP);    // from the extract program back to the delete parameters
            keys("-d %1 %2\r");
            push_key(KEY_ESC);
            push_key(KEY_ESC);  // the chooser
        },
    });
    const ArchiveLaw& law = settings().archive_laws[0];
    EXPECT_STREQ(law.type_name, "ZIP");
    EXPECT_STREQ(law.name_mask, "????????");
    EXPECT_STREQ(law.ext_mask, "ZIP");
    EXPECT_EQ(law.enabled, 1);
    EXPECT_EQ(law.screen_save, 1);
    EXPECT_STREQ(law.list_program, "D:\\BIN\\UNZIP");
    EXPECT_STREQ(law.list_params, "-l %1");
    EXPECT_STREQ(law.list_template, "-l %s");
    EXPECT_EQ(law.list_order, 1);
    EXPECT_STREQ(law.delete_program, "");
    EXPECT_STREQ(law.delete_params, "-d %1 %2");
    EXPECT_EQ(law.delete_order, 1);
    expect_saved_exactly();
}

// /a switches the complete laws on for one run only: ZEP.SAV keeps them off, except a law
// whose Enabled the user changed in the editor (saved as the user left it). A law that is
// not complete stays off.
TEST_F(LawEditors, LawsSwitchedOnByOptionAStayOffInZepSav) {
    laws_set_ready("D:\\BIN");
    std::strcpy(settings().archive_laws[6].list_program, "D:\\BIN\\UNZIP");  // no templates
    std::strcpy(settings().archive_laws[6].type_name, "PART");
    EXPECT_EQ(laws_enable_for_run(), 6);
    for (int i = 0; i < ARCHIVE_LAW_COUNT; ++i)
        EXPECT_EQ(settings().archive_laws[i].enabled, i < 6 ? 1 : 0) << i;
    run_shell_script({
        [] {
            push_key('A');
            push_key(KEY_DOWN);  // the second law: Enabled off, Enter, back up, on again
            push_key(KEY_ENTER);
            keys("\r\r\r ");
            push_key(KEY_ENTER);
            push_key(KEY_UP);  // from the list program back to Enabled
            keys(" \r");
            push_key(KEY_ESC);
        },
        [] {
            push_key(KEY_DOWN);  // the third law: switched off for good
            push_key(KEY_ENTER);
            keys("\r\r\r ");
            push_key(KEY_ESC);
        },
        [] {
            push_key(KEY_DOWN);  // the fourth: Space twice leaves it as it was
            push_key(KEY_ENTER);
            keys("\r\r\r  ");
            push_key(KEY_ESC);
            push_key(KEY_ESC);
        },
    });
    std::ifstream in(root_ + "/cfg/ZEP.SAV", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ASSERT_EQ(s.str().size(), size_t(CONFIG_FILE_SIZE));
    const std::string file = s.str();
    const uint16_t in_memory[ARCHIVE_LAW_COUNT] = {1, 1, 0, 1, 1, 1, 0, 0, 0, 0};
    const uint16_t saved[ARCHIVE_LAW_COUNT] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < ARCHIVE_LAW_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(settings().archive_laws[i].enabled, in_memory[i]);
        ArchiveLaw law;
        std::memcpy(&law, file.data() + i * sizeof law, sizeof law);
        EXPECT_EQ(law.enabled, saved[i]);
        EXPECT_STREQ(law.type_name, settings().archive_laws[i].type_name);
    }
}

TEST_F(LawEditors, UpAndDownWrapAndLeaveStoredValues) {
    run_shell_script({
        [] {
            push_key('A');
            push_key(KEY_ENTER);
            push_key(KEY_UP);  // field 0 -> field 11, the add parameters
            keys("%2 %1\r");   // Enter on the last field goes on with the first
            keys("N1\r");
            push_key(KEY_UP);    // mask -> name again
            keys("typed");       // typed, then left with Up: not stored
            push_key(KEY_UP);    // name -> add parameters
            push_key(KEY_DOWN);  // add parameters -> name
            keys("N2\r");
            push_key(KEY_ESC);
            push_key(KEY_ESC);
        },
    });
    const ArchiveLaw& law = settings().archive_laws[0];
    EXPECT_STREQ(law.add_params, "%2 %1");
    EXPECT_EQ(law.add_order, uint16_t(0xFFFF));
    EXPECT_STREQ(law.type_name, "N2");
    expect_saved_exactly();
}

TEST_F(LawEditors, ChooserPicksTheDefinitionAndShowsItsChanges) {
    std::string row;
    run_shell_script({
        [] {
            push_key('A');
            push_key(KEY_UP);  // from the first definition to the tenth
            push_key(KEY_ENTER);
            keys("TAR\r");
            push_key(KEY_ESC);
        },
        [&] {
            row = screen_text(17, 17, 46);  // the tenth row of the chooser
            push_key(KEY_ESC);
        },
    });
    EXPECT_STREQ(settings().archive_laws[9].type_name, "TAR");
    EXPECT_STREQ(settings().archive_laws[0].type_name, "------------");
    EXPECT_EQ(row, " 10  TAR           ????????.       No         ");
    expect_saved_exactly();
}

TEST_F(LawEditors, TestRunStartsTheStoredProgram) {
    std::string mark = root_ + "/ran";
    write_file('D', "BIN/probe", "#!/bin/sh\necho usage > '" + mark + "'\n");
    chmod(host_path('D', "BIN/probe").c_str(), 0755);
    std::strcpy(settings().compare_law.compare_program, "D:\\BIN\\PROBE");
    run_shell_script({
        [] {
            push_key('C');
            push_key(KEY_F2);
            push_key('k');  // the key that ends the wait after the run
            push_key(KEY_ESC);
        },
    });
    struct stat st;
    EXPECT_EQ(stat(mark.c_str(), &st), 0);
    EXPECT_STREQ(settings().compare_law.compare_program, "D:\\BIN\\PROBE");
}

}  // namespace
