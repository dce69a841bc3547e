// ZEP.SAV: where it lives, its defaults byte for byte, loading damaged files, the compare
// program look-up, and the working files of a run, on temporary drives C: and D:.
#include "startup/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/laws.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "support/engine_fixture.h"
#include "vm/vm.h"
#include "winlib/interrupts.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The defaults file as its layout describes it, built here independently of the code.
std::vector<uint8_t> expected_defaults() {
    std::vector<uint8_t> file(9130, 0);
    for (int r = 0; r < 10; r++) {
        uint8_t* law = file.data() + r * 892;
        std::memcpy(law + 0, "------------", 12);
        std::memcpy(law + 13, "????????", 8);
        std::memcpy(law + 22, "   ", 3);
        for (int w = 0; w < 4; w++) law[844 + 2 * w] = 1;
    }
    std::memcpy(file.data() + 8920, "FC.EXE", 6);
    return file;
}

// Drives C: (start drive, working disk, current at its root) and D:.
class ConfigTest : public ::testing::Test {
   protected:
    void SetUp() override {
        for (const char* name : {"PATH", "ZEPCFG", "XDG_CONFIG_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            saved_env_.push_back({name, v != nullptr, v != nullptr ? v : ""});
        }
        char tmpl[] = "/tmp/zcfgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ + "/c");
        fs::create_directories(root_ + "/d");
        unsetenv("ZEPCFG");
        setenv("PATH", "/usr/bin:/bin", 1);
        remap();
    }
    void TearDown() override {
        file_list_close_stores();
        config_remove_work_files();
        engine_reset_modules();
        for (const SavedEnv& e : saved_env_) {
            if (e.set) {
                setenv(e.name.c_str(), e.value.c_str(), 1);
            } else {
                unsetenv(e.name.c_str());
            }
        }
        std::error_code ec;
        fs::permissions(root_ + "/c/bin", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    // Maps the drives again (after the host environment changed) and makes the stores
    // and windows config_load needs.
    void remap() {
        engine_reset_modules();
        std::string map_text = "C=" + root_ + "/c;D=" + root_ + "/d";
        std::string error;
        ASSERT_EQ(dos_init(map_text.c_str(), &error), 0) << error;
        dos_set_critical_handler(interrupts_critical_error);
        drive_flags[2] = DRIVE_AVAILABLE | DRIVE_SELECTED;
        drive_flags[3] = DRIVE_AVAILABLE;
        dos_set_drive(2);
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        work_disk = 2;
        ASSERT_EQ(screen_build(), 0);
        ASSERT_EQ(file_list_create_stores(), 0);
    }

    // Loads config_path = path (also where it is written), then removes the working files.
    int load(const char* path) {
        std::strcpy(config_path, path);
        config_set_save_path(path);
        int rc = config_load();
        config_remove_work_files();
        return rc;
    }

    std::string host(const std::string& relative) const { return root_ + "/" + relative; }
    void put(const std::string& relative, const std::string& text = "x") {
        fs::create_directories(fs::path(host(relative)).parent_path());
        std::ofstream(host(relative)) << text;
    }

    struct SavedEnv {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<SavedEnv> saved_env_;
    std::string root_;
};

TEST_F(ConfigTest, ZepcfgNamesTheDirectory) {
    struct Case {
        const char* value;
        const char* path;
    };
    const Case cases[] = {{"D:\\CFG\\", "D:\\CFG\\ZEP.SAV"},
                          {"D:\\CFG", "D:\\CFG\\ZEP.SAV"},
                          {"D:", "D:\\ZEP.SAV"},
                          {"d:\\cfg", "D:\\CFG\\ZEP.SAV"}};
    for (const Case& c : cases) {
        setenv("ZEPCFG", c.value, 1);
        remap();
        EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
        EXPECT_STREQ(config_path, c.path) << c.value;
    }
}

// A Linux user names the folder by its host path: it stands for its DOS path, also when its
// name is no 8.3 name.
TEST_F(ConfigTest, ZepcfgMayBeAHostFolder) {
    for (const char* folder : {"d/cfg", "d/my zep settings"}) {
        fs::create_directories(host(folder));
        setenv("ZEPCFG", host(folder).c_str(), 1);
        remap();
        EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
        std::string found;
        ASSERT_EQ(dos_host_path(config_path, &found), 0) << config_path;
        EXPECT_EQ(found, host(folder) + "/ZEP.SAV") << config_path;
    }
}

// ZEP.SAV is loaded once the working disk's root is current: a relative ZEPCFG must be
// fixed to the directory ZEP was started in before that.
TEST_F(ConfigTest, RelativeZepcfgIsTakenFromTheStartDirectory) {
    fs::create_directories(host("c/work/cfg"));
    struct Case {
        const char* value;
        const char* path;
    };
    const Case cases[] = {{"CFG", "C:\\WORK\\CFG\\ZEP.SAV"},
                          {"cfg\\", "C:\\WORK\\CFG\\ZEP.SAV"},
                          {"..\\X", "C:\\WORK\\..\\X\\ZEP.SAV"},
                          {"\\CFG", "C:\\CFG\\ZEP.SAV"},
                          {"D:CFG", "D:\\CFG\\ZEP.SAV"}};
    for (const Case& c : cases) {
        setenv("ZEPCFG", c.value, 1);
        remap();
        ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
        EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
        EXPECT_STREQ(config_path, c.path) << c.value;
    }
}

// Without ZEPCFG the settings are always written to the per-user directory; they are read
// from the first ZEP.SAV of: that directory, PATH, the program's directory.
TEST_F(ConfigTest, FallsBackThroughTheRules) {
    fs::create_directories(host("c/bin"));
    fs::create_directories(host("z/bin"));
    setenv("XDG_CONFIG_HOME", host("d/xdg").c_str(), 1);
    // A ZEPCFG too long for the file name falls back; nothing anywhere: the user's directory,
    // also for a writable program directory outside the drives.
    setenv("ZEPCFG", ("D:\\" + std::string(60, 'X')).c_str(), 1);
    remap();
    std::string program;
    ASSERT_EQ(dos_path_from_host(host("z/bin/zep").c_str(), &program), 0);
    const std::string user = "D:\\XDG\\ZEP\\ZEP.SAV";
    for (const std::string& argv0 : {program, std::string("C:\\BIN\\ZEP"), host("c/bin/zep")}) {
        EXPECT_EQ(config_locate(argv0.c_str()), 0);
        EXPECT_EQ(config_path, user) << argv0;
        EXPECT_EQ(config_save_path(), user) << argv0;
    }
    // A ZEP.SAV in the program's directory is read, but the settings are written to the
    // user's directory.
    put("c/bin/ZEP.SAV");
    EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
    EXPECT_STREQ(config_path, "C:\\BIN\\ZEP.SAV");
    EXPECT_EQ(config_save_path(), user);

    // A ZEP.SAV along PATH wins over the program's directory.
    put("d/set/ZEP.SAV");
    setenv("PATH", (host("d/set") + ":/usr/bin").c_str(), 1);
    remap();
    EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
    EXPECT_STREQ(config_path, "D:\\SET\\ZEP.SAV");
    EXPECT_EQ(config_save_path(), user);

    // Once written, the user's own file comes first.
    put("d/xdg/zep/ZEP.SAV");
    EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
    EXPECT_EQ(config_path, user);
}

// A ZEP.SAV read along PATH that must be made anew (damaged), or saved by an editor, is
// written to the user's directory and the shared file stays as it was.
TEST_F(ConfigTest, SettingsReadElsewhereAreWrittenToTheUserDirectory) {
    setenv("XDG_CONFIG_HOME", host("d/xdg").c_str(), 1);
    put("d/set/ZEP.SAV", "too short");
    setenv("PATH", (host("d/set") + ":/usr/bin").c_str(), 1);
    remap();
    ASSERT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
    ASSERT_STREQ(config_path, "D:\\SET\\ZEP.SAV");
    EXPECT_EQ(config_load(), 1);
    EXPECT_EQ(read_bytes(host("d/set/ZEP.SAV")).size(), 9u);
    EXPECT_EQ(read_bytes(host("d/xdg/zep/ZEP.SAV")), expected_defaults());

    write_bytes(host("d/set/ZEP.SAV"), expected_defaults());
    fs::remove(host("d/xdg/zep/ZEP.SAV"));
    ASSERT_EQ(config_locate("C:\\BIN\\ZEP"), 0);
    ASSERT_STREQ(config_path, "D:\\SET\\ZEP.SAV");
    config_remove_work_files();
    EXPECT_EQ(config_load(), 1);
    std::memcpy(settings().archive_laws[0].type_name, "SAVED", 6);
    EXPECT_EQ(save_settings(), 1);
    EXPECT_EQ(read_bytes(host("d/set/ZEP.SAV")), expected_defaults());
    EXPECT_EQ(read_bytes(host("d/xdg/zep/ZEP.SAV")).size(), 9130u);
    EXPECT_STREQ(config_path, "D:\\XDG\\ZEP\\ZEP.SAV");
}

TEST_F(ConfigTest, NoPlaceForTheFileKeepsTheDefaultsInMemory) {
    // No per-user directory can be made (the home is a file) and the program lies on C:.
    put("home", "a file");
    setenv("HOME", host("home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    remap();
    EXPECT_EQ(config_locate("C:\\BIN\\ZEP"), -1);
    EXPECT_STREQ(config_path, "");
    unattended_mode = 1;
    std::memset(settings().archive_laws, 'Z', sizeof settings().archive_laws);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(""), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No writable place for ZEP.SAV"),
              std::string::npos);
    EXPECT_STREQ(settings().archive_laws[0].type_name, "------------");
    EXPECT_EQ(save_settings(), 0);
    for (auto& e : fs::recursive_directory_iterator(root_))
        EXPECT_NE(e.path().filename(), "ZEP.SAV") << e.path();
}

TEST_F(ConfigTest, NewFileHoldsTheDefaultsByteForByte) {
    // The compare program is on PATH, but a new file is not searched.
    put("d/tools/FC.EXE");
    setenv("PATH", host("d/tools").c_str(), 1);
    remap();
    ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
    std::vector<uint8_t> file = read_bytes(host("d/ZEP.SAV"));
    ASSERT_EQ(file.size(), 9130u);
    EXPECT_EQ(file, expected_defaults());
    EXPECT_STREQ(settings().compare_law.compare_program, "FC.EXE");
    EXPECT_EQ(settings().compare_law.compare_found, 0);
    for (const ArchiveLaw& law : settings().archive_laws) EXPECT_EQ(law.enabled, 0);
}

TEST_F(ConfigTest, FileOfAnotherLengthIsReplaced) {
    for (size_t size : {size_t(9129), size_t(9131), size_t(0)}) {
        write_bytes(host("d/ZEP.SAV"), std::vector<uint8_t>(size, 'Q'));
        ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
        EXPECT_EQ(read_bytes(host("d/ZEP.SAV")), expected_defaults()) << size;
    }
}

TEST_F(ConfigTest, DamagedFileLoadsWithEveryTextEnded) {
    std::vector<uint8_t> garbage(9130, 'A');
    write_bytes(host("d/ZEP.SAV"), garbage);
    ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
    for (const ArchiveLaw& law : settings().archive_laws) {
        EXPECT_EQ(strnlen(law.type_name, 13), 12u);
        EXPECT_EQ(strnlen(law.name_mask, 9), 8u);
        EXPECT_EQ(strnlen(law.ext_mask, 4), 3u);
        for (const char* text : {law.list_program, law.delete_params, law.add_template}) {
            EXPECT_EQ(strnlen(text, 68), 67u);
        }
        EXPECT_EQ(law.enabled, 0x4141);  // words are kept as they are
    }
    EXPECT_EQ(strnlen(settings().compare_law.compare_template, 68), 67u);
    EXPECT_EQ(settings().compare_law.compare_found, 0);
    EXPECT_EQ(std::string(settings().compare_law.compare_program), std::string(67, 'A'));
    EXPECT_EQ(read_bytes(host("d/ZEP.SAV")), garbage);  // loading writes nothing
}

TEST_F(ConfigTest, ComparePathIsLookedUpAtLoad) {
    put("d/tools/FC.EXE");
    put("c/FC.EXE");
    setenv("PATH", host("d/tools").c_str(), 1);
    struct Case {
        const char* stored;
        const char* found;
    };
    // The working disk's root first, then PATH; a program found nowhere keeps its name.
    const Case cases[] = {{"C:\\DOS\\FC.EXE", "C:\\FC.EXE"},
                          {"NOWHERE\\FC2.EXE", nullptr},
                          {"FC3.EXE", "D:\\TOOLS\\FC3.EXE"}};
    put("d/tools/FC3.EXE");
    for (const Case& c : cases) {
        remap();
        laws_set_defaults();
        std::strcpy(settings().compare_law.compare_program, c.stored);
        std::strcpy(config_path, "D:\\ZEP.SAV");
        config_set_save_path(config_path);
        ASSERT_EQ(save_settings(), 1);
        ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
        EXPECT_STREQ(settings().compare_law.compare_program, c.found ? c.found : c.stored);
        EXPECT_EQ(settings().compare_law.compare_found, c.found ? 1 : 0) << c.stored;
    }
    // FC.EXE from a fresh file is found on the next start.
    fs::remove(host("c/FC.EXE"));
    fs::remove(host("d/ZEP.SAV"));
    remap();
    ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
    ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
    EXPECT_STREQ(settings().compare_law.compare_program, "D:\\TOOLS\\FC.EXE");
    EXPECT_EQ(settings().compare_law.compare_found, 1);
}

TEST_F(ConfigTest, WorkingFilesTakeTheFirstFreeNames) {
    put("c/REDIR0.ZEP", "old");
    rescan_needed = 0;
    std::strcpy(config_path, "D:\\ZEP.SAV");
    config_set_save_path(config_path);
    ASSERT_EQ(config_load(), 1);
    EXPECT_STREQ(capture_path, "C:\\REDIR1.ZEP");
    EXPECT_GE(settings().capture_handle, 0);
    EXPECT_STREQ(work_dir_1, "C:\\1TMP0.ZEP");
    EXPECT_STREQ(work_dir_2, "C:\\2TMP0.ZEP");
    EXPECT_TRUE(fs::is_directory(host("c/1TMP0.ZEP")));
    EXPECT_TRUE(fs::is_directory(host("c/2TMP0.ZEP")));
    EXPECT_EQ(rescan_needed, 1);
    EXPECT_EQ(file_count, 0u);
    EXPECT_EQ(vm_alloc_pointer(file_index), 0u);

    // The exit routine removes them, a read-only capture file too, and leaves the rest.
    // A working directory goes whole, with what a program left in it; a link in it is
    // removed, never followed.
    ASSERT_EQ(dos_set_attr(capture_path, DOS_ATTR_READONLY), 0);
    put("c/1TMP0.ZEP/LIST0.ZEP", "left by a listing");
    put("c/2TMP0.ZEP/7/old/notes.txt", "left by an extractor");
    put("outside/keep.txt", "kept");
    fs::create_directory_symlink(host("outside"), host("c/2TMP0.ZEP/7/link"));
    config_remove_work_files();
    EXPECT_TRUE(fs::exists(host("outside/keep.txt")));
    EXPECT_FALSE(fs::exists(host("c/REDIR1.ZEP")));
    EXPECT_FALSE(fs::exists(host("c/1TMP0.ZEP")));
    EXPECT_FALSE(fs::exists(host("c/2TMP0.ZEP")));
    EXPECT_TRUE(fs::exists(host("c/REDIR0.ZEP")));
    EXPECT_EQ(settings().capture_handle, -1);
    config_remove_work_files();  // safe twice
}

// A link, pipe or socket under a working file's name is hidden from the DOS view but
// still takes the name on the host: the next number is used, on any available drive.
TEST_F(ConfigTest, WorkingFileNamesTakenOnTheHostAreSkipped) {
    ASSERT_EQ(symlink("/nowhere", host("c/REDIR0.ZEP").c_str()), 0);
    ASSERT_EQ(mkfifo(host("c/1TMP0.ZEP").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/nowhere", host("d/1TMP1.ZEP").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", host("c/2TMP0.ZEP").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::strcpy(config_path, "D:\\ZEP.SAV");
    config_set_save_path(config_path);
    ASSERT_EQ(config_load(), 1);
    EXPECT_STREQ(capture_path, "C:\\REDIR1.ZEP");
    EXPECT_GE(settings().capture_handle, 0);
    EXPECT_STREQ(work_dir_1, "C:\\1TMP2.ZEP");
    EXPECT_STREQ(work_dir_2, "C:\\2TMP1.ZEP");
    config_remove_work_files();
    EXPECT_TRUE(fs::is_symlink(host("c/REDIR0.ZEP")));
    EXPECT_TRUE(fs::is_fifo(host("c/1TMP0.ZEP")));
    EXPECT_TRUE(fs::is_socket(host("c/2TMP0.ZEP")));
    close(sock);
}

TEST_F(ConfigTest, UncreatableFile) {
    // Unattended: -1 and no working files.
    unattended_mode = 1;
    std::strcpy(config_path, "C:\\NODIR\\ZEP.SAV");
    config_set_save_path(config_path);
    EXPECT_EQ(config_load(), -1);
    EXPECT_EQ(settings().capture_handle, -1);
    EXPECT_FALSE(fs::exists(host("c/1TMP0.ZEP")));

    // Interactive: a key is waited for, then the run goes on with defaults in memory.
    unattended_mode = 0;
    std::memset(settings().archive_laws, 'Z', sizeof settings().archive_laws);
    push_key(KEY_ENTER);
    EXPECT_EQ(load("C:\\NODIR\\ZEP.SAV"), 1);
    EXPECT_EQ(key_queue_count(), 0);
    EXPECT_STREQ(settings().archive_laws[9].type_name, "------------");
    EXPECT_STREQ(settings().compare_law.compare_program, "FC.EXE");
}

TEST_F(ConfigTest, DirectoryFailureGivesZero) {
    std::strcpy(config_path, "D:\\ZEP.SAV");
    config_set_save_path(config_path);
    dos_inject_fault("mkdir", EACCES);
    EXPECT_EQ(config_load(), 0);
}

TEST_F(ConfigTest, SaveSettingsWritesTheWholeFile) {
    laws_set_defaults();
    std::strcpy(config_path, "D:\\ZEP.SAV");
    config_set_save_path(config_path);
    settings().archive_laws[3].enabled = 1;
    std::strcpy(settings().archive_laws[3].type_name, "ZIP");
    ASSERT_EQ(save_settings(), 1);
    std::vector<uint8_t> file = read_bytes(host("d/ZEP.SAV"));
    ASSERT_EQ(file.size(), 9130u);
    EXPECT_EQ(file[3 * 892 + 860], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&file[3 * 892])), "ZIP");
    laws_set_defaults();
    ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
    EXPECT_EQ(settings().archive_laws[3].enabled, 1);
    EXPECT_STREQ(settings().archive_laws[3].type_name, "ZIP");
}

TEST_F(ConfigTest, ReadOnlyFileIsLoadedNotReplaced) {
    laws_set_defaults();
    std::strcpy(config_path, "D:\\ZEP.SAV");
    config_set_save_path(config_path);
    settings().archive_laws[2].enabled = 1;
    std::strcpy(settings().archive_laws[2].type_name, "MINE");
    ASSERT_EQ(save_settings(), 1);
    ASSERT_EQ(dos_set_attr("D:\\ZEP.SAV", DOS_ATTR_READONLY), 0);
    laws_set_defaults();
    for (int unattended : {0, 1}) {
        unattended_mode = static_cast<int16_t>(unattended);
        ASSERT_EQ(load("D:\\ZEP.SAV"), 1);
        EXPECT_EQ(settings().archive_laws[2].enabled, 1);
        EXPECT_STREQ(settings().archive_laws[2].type_name, "MINE");
    }
    unattended_mode = 0;
    ASSERT_EQ(dos_set_attr("D:\\ZEP.SAV", DOS_ATTR_NORMAL), 0);
}

TEST_F(ConfigTest, ShowActionCutsThePathFromItsStart) {
    std::string long_path = "C:\\" + std::string(45, 'D') + "\\ZEPCFGDIR\\ZEP.SAV";
    ASSERT_LT(long_path.size(), 68u);
    std::strcpy(config_path, long_path.c_str());
    config_set_save_path(config_path);
    config_show_action("Loading ");
    // 60 characters in all: the verb and the last 52 characters of the path.
    std::string expected = "Loading " + long_path.substr(long_path.size() - 52);
    const WindowRecord* box = win_record(screen_windows().status_box);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(win_is_shown(screen_windows().status_box));
    EXPECT_NE(video_screen().row_text(box->y + 2).find(expected), std::string::npos);
    EXPECT_EQ(video_screen().cell(box->x + 1, box->y + 2) & 0xFF, 'L');  // column (62 - 60) / 2
}

}  // namespace
