// Placeholders, command words and the program search of the archive definitions.
#include "archive/law_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "archive/runner.h"
#include "base/globals.h"
#include "base/settings.h"
#include "support/archive_laws.h"
#include "support/engine_fixture.h"

namespace {

TEST(ConvertTemplate, PlaceholdersAndOrderWords) {
    struct Case {
        const char* params;
        int required;
        int order;
        const char* result;  // nullptr: refused, destination unchanged
    } cases[] = {
        {"-e %1 %2", 2, 1, "-e %s %s"},
        {"%2 -x %1", 2, -1, "%s -x %s"},
        {"%1", 2, 0, nullptr},     // one of two is missing
        {"%1 %2", 1, 1, "%s %2"},  // one required: %2 stays as typed
        {"%2", 1, 0, nullptr},
        {"%%1 %1 %2 %1", 2, 1, "%%1 %s %s %1"},  // only the first of each counts
        {"/A %2 %1", 2, -1, "/A %s %s"},
        {"", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        char dest[68] = "unchanged";
        EXPECT_EQ(convert_template(dest, c.params, c.required), c.order) << c.params;
        EXPECT_STREQ(dest, c.result ? c.result : "unchanged") << c.params;
    }
}

TEST(LawCommandWords, EachPlaceholderFilledInsideItsWord) {
    using W = std::vector<std::string>;
    EXPECT_EQ(law_command_words("-qq  %1 %2", 2, "/a b/x.zip", "-my 'odd' name"),
              (W{"-qq", "/a b/x.zip", "-my 'odd' name"}));
    EXPECT_EQ(law_command_words("%2 -d%1", 2, "/t", "m"), (W{"m", "-d/t"}));
    // A literal %s or %d in the typed text is no placeholder.
    EXPECT_EQ(law_command_words("-f %s %1", 1, "A", ""), (W{"-f", "%s", "A"}));
    EXPECT_EQ(law_command_words("l -slt %1", 1, "/x.7z", nullptr), (W{"l", "-slt", "/x.7z"}));
}

TEST(LawMemberIsOption, ALeadingDashNeedsADoubleDashBeforeThePlaceholder) {
    struct Case {
        const char* params;
        const char* member;
        bool option;
    } cases[] = {
        {"-o -j -qq %1 %2", "-d/home/me/.ssh", true},
        {"-o -j -qq %1 %2", "d-ash", false},
        {"e -y -spd %1 -- %2", "-dash", false},
        {"-xf %1 --no-unquote --xform=s:.*/:: -- %2", "-C/tmp", false},
        {"-xf %1 --no-unquote %2", "--to-command=sh", true},
        {"%2 -- %1", "-dash", true},        // the -- comes after it
        {"-x %1 --%2", "-dash", false},     // inside a word the law's text comes first
        {"-x %1 ---- %2", "-dash", true},   // only "--" itself ends the options
        {"-x %1\t--\t%2", "-dash", false},  // tabs split words too
        {"-x %1 %2", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(law_member_is_option(c.params, c.member), c.option)
            << c.params << " " << c.member;
    }
}

// The search reads PATH, which the test changes in the host environment too.
class ProgramSearch : public EngineTest {
   protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        EngineTest::SetUp();
    }
    void TearDown() override {
        EngineTest::TearDown();
        setenv("PATH", saved_path_.c_str(), 1);
    }
    std::string saved_path_;
};

TEST_F(ProgramSearch, ComThenExeThenBareNameAlongPath) {
    char found[PATH_BUF];
    write_file('D', "BIN/UNPACK.EXE", "");
    ASSERT_EQ(dos_setenv("PATH", "D:\\BIN"), 0);
    ASSERT_EQ(find_program("UNPACK", found), 1);
    EXPECT_STREQ(found, "D:\\BIN\\UNPACK.EXE");
    write_file('C', "UNPACK.COM", "");  // the current directory comes first, .COM first
    ASSERT_EQ(find_program("UNPACK", found), 1);
    EXPECT_STREQ(found, "C:\\UNPACK.COM");
    write_file('D', "BIN/unzip", "");  // a Linux program has no extension
    ASSERT_EQ(find_program("UNZIP", found), 1);
    EXPECT_STREQ(found, "D:\\BIN\\UNZIP");
    EXPECT_EQ(find_program("NOSUCH", found), 0);
    EXPECT_EQ(find_program("UNPACK.*", found), 0);  // wildcards are never found
    make_dir('D', "BIN/TOOL.EXE");                  // a directory is no program
    EXPECT_EQ(find_program("TOOL", found), 0);
}

// An extraction gives a copy only when its program ended with exit code 0 and the copy is as
// long as the archive's listing said: 7z leaves an empty file for an encrypted member it
// cannot decrypt (exit 255), and a full disk cuts a copy short. Whatever such a run left is
// gone afterwards.
using ExtractedCopy = EngineTest;

TEST_F(ExtractedCopy, CountsOnlyWhenTheProgramExitsZeroWithTheListedLength) {
    namespace fs = std::filesystem;
    struct Case {
        const char* script;  // run in the extraction's folder; $2 is the member
        uint64_t length;     // as the listing gave it
        int16_t result;
    } cases[] = {
        {"printf 12345 > \"$2\"", 5, 0},
        {"printf 1234 > \"$2\"", 5, ARCHIVE_NOT_WHOLE},    // cut short
        {"printf 123456 > \"$2\"", 5, ARCHIVE_NOT_WHOLE},  // longer than listed
        {"printf 12345 > \"$2\"; exit 1", 5, ARCHIVE_NOT_WHOLE},
        {": > \"$2\"; exit 255", 5, ARCHIVE_NOT_WHOLE},  // 7z on an encrypted member
        {": > \"$2\"; exit 255", 0, ARCHIVE_NOT_WHOLE},  // even for an empty member
        {": > \"$2\"", 0, 0},                            // an empty member is a copy
    };
    const std::string program = root_ + "/extractor";
    write_file('D', "ARC.X", "the archive");
    set_archive_law(0, ArchiveKind::tar, "X");
    std::string work;
    ASSERT_EQ(dos_host_path(work_dir_1, &work), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        set_extract_law(0, program.c_str(), "%1 %2");
        char out[PATH_BUF] = "unchanged";
        EXPECT_EQ(archive_extract(RUN_CAPTURED, 0, "D:\\ARC.X", "m.txt", c.length, work_dir_1, out),
                  c.result);
        if (c.result == 0) {
            std::string host;
            ASSERT_EQ(dos_host_path(out, &host), 0);
            EXPECT_EQ(fs::file_size(host), c.length);
            remove_temp_file(out);
        } else {
            EXPECT_STREQ(out, "");
        }
        EXPECT_TRUE(fs::is_empty(work));  // nothing of the run stays
    }
}

// An extractor that shows no progress for the stall time is ended and leaves no copy; one
// whose copy keeps growing, however slowly, is never cut.
class StalledExtractor : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        select_drives("D");
        write_file('D', "ARC.X", "any archive");
        settings().stall_seconds = 1;
    }
    // Extracts notes.txt with the script as the extract program; the copy's contents, or
    // "" for none.
    std::string extract_with(const std::string& script) {
        const std::string program = root_ + "/extractor";
        {
            std::ofstream out(program);
            out << "#!/bin/sh\n" << script << "\n";
        }
        chmod(program.c_str(), 0755);
        set_extract_law(0, program.c_str(), "%1 %2");
        char copy[PATH_BUF];
        (void)archive_extract(RUN_CAPTURED, 0, "D:\\ARC.X", "notes.txt", 5, work_dir_1, copy);
        std::string host;
        if (copy[0] == '\0' || dos_host_path(copy, &host) != 0) return "";
        std::ifstream in(host);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        remove_temp_file(copy);
        return data;
    }
};

TEST_F(StalledExtractor, AnExtractorThatHangsIsEndedWithoutACopy) {
    EXPECT_EQ(extract_with("printf 1234 > notes.txt\nsleep 30"), "");
    EXPECT_TRUE(run_stalled());
}

TEST_F(StalledExtractor, ACopyThatKeepsGrowingIsNeverCut) {
    EXPECT_EQ(extract_with("for i in 1 2 3 4 5; do printf $i >> notes.txt; sleep 0.4; done"),
              "12345");
    EXPECT_FALSE(run_stalled());
}

}  // namespace
