// Extracting and deleting archive members with the real archive programs.
#include "fileops/archive_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "archive/reader.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/scan_modes.h"
#include "fileops/binary_compare.h"
#include "fileops/delete.h"
#include "fileops/tag_groups.h"
#include "fileops/tags.h"
#include "fileops/view_cmd.h"
#include "listout/json_list.h"
#include "scan/members.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "startup/config.h"
#include "support/archive_laws.h"
#include "support/bind_mount.h"
#include "support/engine_fixture.h"
#include "support/process.h"
#include "support/reporter.h"
#include "viewer/viewer.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"

namespace {

namespace fs = std::filesystem;

// A backslash is part of a Linux name, not a separator: the copy keeps the whole name.
const std::vector<std::string> MEMBERS = {"a.txt",     "dir/sub/my file.txt", "-dash",
                                          "quo'te\"s", "caf\xc3\xa9.txt",     "back\\slash.txt"};

class ArchiveMembers : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        source_ = root_ + "/src";
        for (const std::string& m : MEMBERS) {
            fs::create_directories(fs::path(source_ + "/" + m).parent_path());
            std::ofstream(source_ + "/" + m, std::ios::binary) << "data of " << m;
        }
        select_drives("D");
    }
    void make(ArchiveKind kind) {
        std::string archive = host_path('D', "arc.x");
        fs::remove(archive);
        make_archive(kind, archive, source_, MEMBERS);
        set_archive_law(0, kind, "X");
    }
    static std::string contents(const char* dos_path) {
        std::string host;
        if (dos_host_path(dos_path, &host) != 0) return "<no host path>";
        std::ifstream in(host, std::ios::binary);
        if (!in) return "<missing>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool work_dir_empty(const char* dos_dir) {
        std::string host;
        return dos_host_path(dos_dir, &host) == 0 && fs::is_empty(host);
    }
    // Entry index of the first member in the duplicate list.
    static int first_member_entry() {
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            VmHandle h = duplist_entry(k);
            if (h == 0) continue;
            FileRecord r = file_record_copy(h);
            if (file_arc_index(&r) != FILE_NO_ARCHIVE) return k;
        }
        return -1;
    }
    std::string source_;
};

TEST_F(ArchiveMembers, EveryMemberIsExtractedUnderItsOwnNameAndRemovedAgain) {
    for (ArchiveKind kind : {ArchiveKind::zip_l, ArchiveKind::seven_slt, ArchiveKind::tar}) {
        SCOPED_TRACE(int(kind));
        make(kind);
        scan_selected();
        ASSERT_EQ(file_count, MEMBERS.size());
        for (uint32_t k = 0; k < file_count; ++k) {
            FileRecord r = file_record_copy(file_index_at(k));
            char archive[DIR_PATH_BUF];
            std::string member;
            ASSERT_EQ(member_source(r, archive, &member), 0);
            char copy[PATH_BUF];
            ASSERT_EQ(member_extract(r, work_dir_1, copy), 0);  // what the content pass calls
            std::string plain = member.rfind("./", 0) == 0 ? member.substr(2) : member;
            EXPECT_EQ(contents(copy), "data of " + plain) << member << " -> " << copy;
            remove_temp_file(copy);
            EXPECT_TRUE(work_dir_empty(work_dir_1)) << member;
        }
        // The current directory is where it was.
        char cwd[PATH_BUF];
        ASSERT_EQ(dos_get_cwd(dos_get_drive(), cwd), 0);
        EXPECT_STREQ(cwd, "D:\\");
        ASSERT_EQ(dos_get_cwd(2, cwd), 0);  // the working directories' drive too
        EXPECT_STREQ(cwd, "C:\\");
    }
}

TEST_F(ArchiveMembers, EntriesOfTheDuplicateList) {
    make(ArchiveKind::zip_l);
    write_file('D', "a.txt", "a plain file");  // the same name as a member: a Name group
    scan_selected();
    group_by_name();
    int entry = first_member_entry();
    ASSERT_GE(entry, 0);
    char copy[PATH_BUF];
    EXPECT_EQ(extract_member(uint16_t(entry), copy, work_dir_2), 0);
    EXPECT_EQ(contents(copy), "data of a.txt");
    remove_temp_file(copy);
    EXPECT_TRUE(work_dir_empty(work_dir_2));
    EXPECT_EQ(extract_member(dup_entry_count, copy, work_dir_1), 1);

    // A read-only copy is removed too.
    ASSERT_EQ(extract_member(uint16_t(entry), copy, work_dir_1), 0);
    ASSERT_EQ(dos_set_attr(copy, DOS_ATTR_READONLY), 0);
    remove_temp_file(copy);
    EXPECT_TRUE(work_dir_empty(work_dir_1));

    EXPECT_EQ(delete_member(uint16_t(entry)), 0);
    EXPECT_EQ(delete_member(uint16_t(entry)), 3);  // gone already: zip reports a failure
    scan_selected();
    for (uint32_t k = 0; k < file_count; ++k) {
        FileRecord r = file_record_copy(file_index_at(k));
        if (file_arc_index(&r) != FILE_NO_ARCHIVE) {
            EXPECT_STRNE(r.name, "A.TXT");
        }
    }

    // A program that cannot be started.
    std::strcpy(settings().archive_laws[0].extract_program, "Z:\\NO\\SUCH");
    duplist_clear();
    for (uint32_t k = 0; k < file_count; ++k) {
        FileRecord r = file_record_copy(file_index_at(k));
        if (file_arc_index(&r) != FILE_NO_ARCHIVE && dup_entry_count == 0) {
            duplist_append(file_index_at(k));
        }
    }
    ASSERT_EQ(dup_entry_count, 1);
    EXPECT_EQ(extract_member(0, copy, work_dir_1), 3);
}

TEST_F(ArchiveMembers, BinaryCompareAndDeleteOfMembers) {
    make(ArchiveKind::zip_l);
    make_archive(ArchiveKind::tar, host_path('D', "arc.y"), source_, {"a.txt", "-dash"});
    set_archive_law(1, ArchiveKind::tar, "Y");
    write_file('D', "a.txt", "data of a.txt");  // a plain file equal to the members a.txt
    scan_selected();
    group_by_name();
    // The group of A.TXT: the plain file and the two members, in some order.
    std::vector<uint16_t> members, plain;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        FileRecord r = file_record_copy(h);
        if (std::string(r.name) != "A.TXT") continue;
        (file_arc_index(&r) == FILE_NO_ARCHIVE ? plain : members).push_back(k);
    }
    ASSERT_EQ(members.size(), 2u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(binary_compare(members[0], members[1]), BC_SAME);
    EXPECT_EQ(binary_compare(members[1], plain[0]), BC_SAME);
    EXPECT_EQ(binary_compare(plain[0], members[0]), BC_SAME);
    EXPECT_TRUE(work_dir_empty(work_dir_1));
    EXPECT_TRUE(work_dir_empty(work_dir_2));
    // An extraction that cannot run is the marked or the current file's problem.
    const std::string extractor = settings().archive_laws[1].extract_program;
    std::strcpy(settings().archive_laws[1].extract_program, "Z:\\NO\\SUCH");
    FileRecord first = file_record_copy(duplist_entry(members[0]));
    int tar_side = file_arc_index(&first) == 1 ? 0 : 1;
    EXPECT_EQ(binary_compare(members[tar_side], plain[0]), BC_EXTRACT_MARKED);
    EXPECT_EQ(binary_compare(members[1 - tar_side], members[tar_side]), BC_EXTRACT_CURRENT);
    EXPECT_TRUE(work_dir_empty(work_dir_1));

    // Deleting the tar member (read again to prove its copy): its archive loses it; the
    // list loses the entry.
    std::strcpy(settings().archive_laws[1].extract_program, extractor.c_str());
    uint16_t count = dup_entry_count;
    push_key('y');
    EXPECT_EQ(delete_current_file(members[tar_side]), 1);
    EXPECT_EQ(dup_entry_count, count - 1);
    EXPECT_EQ(rescan_needed, 1);
    scan_selected();
    int left = 0;
    for (uint32_t k = 0; k < file_count; ++k) {
        FileRecord r = file_record_copy(file_index_at(k));
        if (file_arc_index(&r) == 1) {
            ++left;
            EXPECT_STRNE(r.name, "A.TXT");
        }
    }
    EXPECT_EQ(left, 1);  // -dash
}

// tar reads backslash escapes in the names it is given unless told not to: "x\\ty" (a
// backslash and a t) would reach the member "x<tab>y", which lists with the same size
// and time, so the wrong member would be deleted, or extracted and compared.
TEST_F(ArchiveMembers, TarMemberNamesAreTakenLiterally) {
    const std::string literal = "x\\ty", tab = "x\ty";
    std::ofstream(source_ + "/" + literal) << "LITERAL";
    std::ofstream(source_ + "/" + tab) << "TABNAME";
    make_archive(ArchiveKind::tar, host_path('D', "arc.y"), source_, {literal, tab});
    set_archive_law(1, ArchiveKind::tar, "Y");
    scan_selected();
    group_by_length();
    uint16_t entry = dup_entry_count;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        FileRecord r = file_record_copy(h);
        char archive[DIR_PATH_BUF];
        std::string member;
        if (member_source(r, archive, &member) == 0 && member == "./" + literal) entry = k;
    }
    ASSERT_LT(entry, dup_entry_count);
    char copy[PATH_BUF];
    ASSERT_EQ(extract_member(entry, copy, work_dir_1), 0);
    EXPECT_EQ(contents(copy), "LITERAL");
    remove_temp_file(copy);

    push_key('y');
    push_key('y');  // the members differ: the second yes lets the last copy go
    EXPECT_EQ(delete_current_file(entry), 1);
    ProcessResult listed = run_process({"/usr/bin/tar", "-tf", host_path('D', "arc.y")}, {}, "");
    EXPECT_EQ(listed.out, "./x\\ty\n") << "the member with the tab must stay";
}

// The copy of a member is only ever what its own extraction made: unzip reads "[ab].txt" as
// a pattern and extracts a.txt and b.txt instead, which must not stay behind to be taken
// later for the copy of another member whose extraction fails.
TEST_F(ArchiveMembers, AnExtractionLeavesNothingButItsCopy) {
    const std::string from = root_ + "/pattern";
    fs::create_directories(from);
    for (const char* name : {"[ab].txt", "a.txt", "b.txt"})
        std::ofstream(from + "/" + name) << name;
    make_archive(ArchiveKind::zip_l, host_path('D', "arc.x"), from, {"[ab].txt", "a.txt", "b.txt"});
    set_archive_law(0, ArchiveKind::zip_l, "X");
    ArchiveLaw& law = settings().archive_laws[0];
    std::strcpy(law.extract_params, "-o -j -qq %1 %2");  // as the README gives unzip's
    law.extract_order = uint16_t(convert_template(law.extract_template, law.extract_params, 2));
    std::strcpy(law.extract_program, "Z:\\USR\\BIN\\UNZIP");
    scan_selected();
    std::map<std::string, FileRecord> by_name;
    for (uint32_t k = 0; k < file_count; ++k) {
        FileRecord r = file_record_copy(file_index_at(k));
        char archive[DIR_PATH_BUF];
        std::string member;
        if (member_source(r, archive, &member) == 0) by_name[member] = r;
    }
    ASSERT_EQ(by_name.size(), 3u);
    char copy[PATH_BUF];
    ASSERT_EQ(member_extract(by_name["[ab].txt"], work_dir_1, copy), 0);
    EXPECT_STREQ(copy, "");  // no copy
    EXPECT_TRUE(work_dir_empty(work_dir_1));

    // A file already under the expected name is not this member's copy.
    std::string host_dir;
    ASSERT_EQ(dos_host_path(work_dir_1, &host_dir), 0);
    std::ofstream(host_dir + "/a.txt") << "STALE";
    std::strcpy(law.extract_program, "Z:\\USR\\BIN\\FALSE");
    ASSERT_EQ(member_extract(by_name["a.txt"], work_dir_1, copy), ARCHIVE_NOT_WHOLE);
    EXPECT_STREQ(copy, "");  // no copy
    EXPECT_TRUE(work_dir_empty(work_dir_1));
}

TEST_F(ArchiveMembers, JsonListNamesMembersByTheirRealNames) {
    make(ArchiveKind::zip_l);
    write_file('D', "sub/my file.txt", "data of dir/sub/my file.txt");  // equal to a member
    scan_selected();
    group_by_name();
    std::string json = root_ + "/list.json", error;
    ASSERT_EQ(json_list_write(json.c_str(), &error), 0) << error;
    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"member\": \"dir/sub/my file.txt\""), std::string::npos)
        << text.str();
}

// A member name that is not UTF-8 comes back exactly, as host paths do.
TEST_F(ArchiveMembers, JsonListGivesMemberNamesThatAreNotUtf8Exactly) {
    const std::string bad = "bad\xff.txt";
    std::ofstream(source_ + "/" + bad) << "same";
    make_archive(ArchiveKind::tar, host_path('D', "arc.y"), source_, {bad});
    set_archive_law(1, ArchiveKind::tar, "Y");
    write_file('D', bad, "same");
    scan_selected();
    group_by_name();
    ASSERT_EQ(dup_entry_count, 2u);
    std::string json = root_ + "/list.json", error;
    ASSERT_EQ(json_list_write(json.c_str(), &error), 0) << error;
    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"member_base64\": \"" + base64_encode("./" + bad) + "\""),
              std::string::npos)
        << text.str();
}

std::string viewed_row;

TEST_F(ArchiveMembers, ViewingAMemberLeavesNoCopyBehind) {
    ASSERT_EQ(viewer_init(), 0);
    make(ArchiveKind::seven_slt);
    write_file('D', "a.txt", "data of a.txt");
    scan_selected();
    group_by_name();
    int entry = first_member_entry();
    ASSERT_GE(entry, 0);
    viewed_row.clear();
    screen_set_no_key_handler([] {
        viewed_row = video_screen().row_text(1);
        keyboard_type(0x011B, 0);  // Esc leaves the viewer
    });
    view_command(uint16_t(entry));
    screen_set_no_key_handler(nullptr);
    EXPECT_EQ(viewed_row.substr(0, 13), "data of a.txt");
    EXPECT_TRUE(work_dir_empty(work_dir_1));
    viewer_reset();
}

// Laws read in-process: F7 compares members (of a zip, a 7z and a tar, names that no
// program could be handed among them) from memory, F10 views one through a copy ZEP writes
// itself, and neither leaves anything in the working folders. No program is named.
TEST_F(ArchiveMembers, MembersOfLawsReadInProcessCompareAndView) {
    ASSERT_EQ(viewer_init(), 0);
    const struct {
        ArchiveKind kind;
        const char* name;
        const char* ext;
    } archives[] = {{ArchiveKind::zip_l, "arc.x", "X"},
                    {ArchiveKind::seven_slt, "arc.y", "Y"},
                    {ArchiveKind::tar, "arc.z", "Z"}};
    for (int law = 0; law < 3; ++law) {
        make_archive(archives[law].kind, host_path('D', archives[law].name), source_, MEMBERS);
        set_archive_law(law, archives[law].kind, archives[law].ext);
        ArchiveLaw& l = settings().archive_laws[law];
        for (char* program : {l.list_program, l.extract_program, l.delete_program, l.add_program})
            std::snprintf(program, MAX_LAW_TEXT, "%s", READER_NAME);
    }
    write_file('D', "a.txt", "data of a.txt");
    write_file('D', "-dash", "data of -dash");
    write_file('D', "b/-dash", "data of -dasH");  // of the same length, unequal
    scan_selected();
    group_by_name();
    std::map<std::string, std::vector<uint16_t>> members, plain;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        (file_arc_index(&r) == FILE_NO_ARCHIVE ? plain : members)[r.name].push_back(k);
    }
    for (const char* name : {"A.TXT", "-DASH"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(members[name].size(), 3u);
        for (uint16_t a : members[name]) {
            for (uint16_t b : members[name]) {
                if (a != b) {
                    EXPECT_EQ(binary_compare(a, b), BC_SAME);
                }
            }
            EXPECT_EQ(binary_compare(a, plain[name][0]), BC_SAME);
            EXPECT_EQ(binary_compare(plain[name][0], a), BC_SAME);
        }
    }
    ASSERT_EQ(plain["-DASH"].size(), 2u);
    EXPECT_EQ(binary_compare(members["-DASH"][0], plain["-DASH"][1]), BC_NOT_EQUAL);
    EXPECT_TRUE(work_dir_empty(work_dir_1));
    EXPECT_TRUE(work_dir_empty(work_dir_2));
    for (uint16_t entry : members["-DASH"]) {
        viewed_row.clear();
        screen_set_no_key_handler([] {
            viewed_row = video_screen().row_text(1);
            keyboard_type(0x011B, 0);  // Esc leaves the viewer
        });
        view_command(entry);
        screen_set_no_key_handler(nullptr);
        EXPECT_EQ(viewed_row.substr(0, 13), "data of -dash");
        EXPECT_TRUE(work_dir_empty(work_dir_1));
    }
    viewer_reset();
}

// G never tags a member, and keeps a loose file where the group has one, even when a
// member comes first in the list: F8 and y leave every archive as it was. A member goes
// only when tagged by hand.
TEST_F(ArchiveMembers, GNeverTagsAMemberAndKeepsTheLooseCopy) {
    make(ArchiveKind::zip_l);
    // Listed after the archive's members in every mode: Z sorts after the archive's name.
    write_file('D', "z/a.txt", "data of a.txt");
    write_file('D', "z/b/a.txt", "data of a.txt");
    scan_selected();
    scan_mode = SCAN_ALIAS;
    sort_index_by_length();
    group_by_contents();
    const std::string archive = host_path('D', "arc.x");
    const uintmax_t size_before = fs::file_size(archive);
    ASSERT_EQ(tag_groups(), 1);
    int plain_tagged = 0;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        const bool tagged = (r.flags & FILE_TAGGED) != 0;
        if (file_arc_index(&r) != FILE_NO_ARCHIVE) {
            EXPECT_FALSE(tagged) << r.name;
        } else {
            plain_tagged += tagged ? 1 : 0;
        }
    }
    EXPECT_EQ(plain_tagged, 1);  // one loose copy kept, the other tagged
    push_key('y');
    EXPECT_EQ(delete_tagged_files(), 0);
    EXPECT_EQ(fs::file_size(archive), size_before);
    EXPECT_EQ(fs::exists(host_path('D', "z/a.txt")) + fs::exists(host_path('D', "z/b/a.txt")), 1);
}

}  // namespace

// An archive that lists two members under one name (a tar archive appended to) would lose
// both to a delete by that name: neither is deleted.
TEST_F(ArchiveMembers, MemberWhoseNameTheArchiveListsTwiceIsNotDeleted) {
    const std::string archive = host_path('D', "arc.x");
    make_archive(ArchiveKind::tar, archive, source_, {"a.txt"});
    const std::string other = root_ + "/other";
    fs::create_directories(other);
    std::ofstream(other + "/a.txt", std::ios::binary) << "other data, same name";
    ProcessResult appended =
        run_process({"/usr/bin/tar", "-rf", archive, "--no-unquote", "--", "./a.txt"}, {}, other);
    ASSERT_EQ(appended.exit_code, 0) << appended.err;
    set_archive_law(0, ArchiveKind::tar, "X");
    write_file('D', "a.txt", "data of a.txt");  // a plain file of the name: a Name group
    scan_selected();
    group_by_name();
    const int entry = first_member_entry();
    ASSERT_GE(entry, 0);
    const uintmax_t size_before = fs::file_size(archive);
    const uint16_t count = dup_entry_count;
    push_key('y');
    EXPECT_EQ(delete_current_file(uint16_t(entry)), 0);
    EXPECT_EQ(dup_entry_count, count);
    EXPECT_EQ(fs::file_size(archive), size_before);  // the delete program never ran
}

// A member is deleted only while its archive still lists it as the scan found it: one
// whose size or time changed since the scan, or that the archive no longer holds, is kept,
// in the single and in the tagged delete alike.
TEST_F(ArchiveMembers, MemberChangedOrGoneSinceTheScanIsNotDeleted) {
    const std::string archive = host_path('D', "arc.x");
    const std::string other = root_ + "/other";
    fs::create_directories(other);
    std::ofstream(other + "/a.txt", std::ios::binary) << "new and longer data of a.txt";
    std::ofstream(other + "/-dash", std::ios::binary) << "data of -dash";
    struct Case {
        const char* what;
        std::vector<std::string> members_now;  // the archive made again from `other`
        bool tagged;
    };
    for (const Case& c : {Case{"changed, single", {"a.txt", "-dash"}, false},
                          Case{"changed, tagged", {"a.txt", "-dash"}, true},
                          Case{"gone, single", {"-dash"}, false}}) {
        SCOPED_TRACE(c.what);
        make(ArchiveKind::zip_l);
        write_file('D', "a.txt", "data of a.txt");
        scan_selected();
        group_by_name();
        int entry = -1;
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            VmHandle h = duplist_entry(k);
            if (h == 0) continue;
            FileRecord r = file_record_copy(h);
            if (file_arc_index(&r) != FILE_NO_ARCHIVE && std::string(r.name) == "A.TXT") entry = k;
        }
        ASSERT_GE(entry, 0);
        fs::remove(archive);
        make_archive(ArchiveKind::zip_l, archive, other, c.members_now);
        const uintmax_t size_before = fs::file_size(archive);
        const uint16_t count = dup_entry_count;
        if (c.tagged) {
            ASSERT_EQ(toggle_tag(uint16_t(entry)), 1);
            push_key('y');
            EXPECT_EQ(delete_tagged_files(), 0);
            EXPECT_EQ(delete_last_kept().changed, 1);
        } else {
            push_key('y');
            EXPECT_EQ(delete_current_file(uint16_t(entry)), 0);
        }
        EXPECT_EQ(dup_entry_count, count);
        EXPECT_EQ(rescan_needed, 0);
        EXPECT_EQ(fs::file_size(archive), size_before);  // the delete program never ran
        untag_all();
    }
}

// Alias mode holds members to the partner rule too: a member goes only while another copy
// still holds its bytes, and a member can stand as that copy through its extraction.
TEST_F(ArchiveMembers, AliasDeleteComparesMembersWithTheirPartnerFirst) {
    for (const bool delete_member_side : {true, false}) {
        SCOPED_TRACE(delete_member_side ? "member goes, plain partner rewritten"
                                        : "plain file goes, member partner intact");
        make(ArchiveKind::zip_l);
        const std::string plain = write_file('D', "a.txt", "data of a.txt");
        scan_selected();
        scan_mode = SCAN_ALIAS;
        sort_index_by_length();
        group_by_contents();
        int member = -1;
        int file = -1;
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            VmHandle h = duplist_entry(k);
            if (h == 0) continue;
            FileRecord r = file_record_copy(h);
            if (std::string(r.name) != "A.TXT") continue;
            (file_arc_index(&r) == FILE_NO_ARCHIVE ? file : member) = k;
        }
        ASSERT_GE(member, 0);
        ASSERT_GE(file, 0);
        const std::string archive = host_path('D', "arc.x");
        const uintmax_t size_before = fs::file_size(archive);
        push_key('y');
        if (delete_member_side) {
            const auto written = fs::last_write_time(plain);
            std::ofstream(plain, std::ios::binary) << "DATA OF A.TXT";
            fs::last_write_time(plain, written);
            ASSERT_EQ(toggle_tag(uint16_t(member)), 1);
            push_key('n');  // to "1 file would lose its last copy"
            EXPECT_EQ(delete_tagged_files(), 2);
            EXPECT_EQ(fs::file_size(archive), size_before);  // the delete program never ran
            untag_all();
        } else {
            EXPECT_EQ(delete_current_file(uint16_t(file)), 1);
            EXPECT_FALSE(fs::exists(plain));
        }
        EXPECT_TRUE(work_dir_empty(work_dir_1));
        EXPECT_TRUE(work_dir_empty(work_dir_2));
        fs::remove(plain);
    }
}

// unzip has no "--": a member named "-d<folder>" would make it extract every member into
// that folder. Such a member is never handed to a law without "--": it is not extracted,
// not deleted, and the Alias pass counts it among what it left out.
TEST_F(ArchiveMembers, MemberNamedLikeAnOptionIsRefusedAndCountedLeftOut) {
    const std::string folder = root_ + "/outside/dfolder";
    const std::string archive = host_path('D', "arc.x");
    // Three of one length: more than two copies at a time read them in chunks too.
    make_archive_entries(ArchiveKind::zip_l, archive, "",
                         {{"-d" + folder, "data of the -d member"},
                          {"-x", "data of the -x member"},
                          {"-y", "data of the -y member"},
                          {"a.txt", "data of a.txt"}});
    write_file('D', "twin", "data of the -d member");
    set_archive_law(0, ArchiveKind::zip_l, "X");
    set_extract_law(0, "/usr/bin/unzip", "-o -j -qq %1 %2");
    ArchiveLaw& law = settings().archive_laws[0];
    std::strcpy(law.delete_params, "-d %1 %2");
    law.delete_order = uint16_t(convert_template(law.delete_template, law.delete_params, 2));
    scan_selected();

    for (uint32_t copies : {CONTENT_MEMBER_COPIES, 2u}) {
        content_set_member_copies(copies);
        duplist_clear();
        sort_index_by_length();
        group_by_contents();
        EXPECT_EQ(dup_entry_count, 0);
        EXPECT_EQ(duplist_refused(), 3u);
        EXPECT_EQ(duplist_unreadable(), 0u);
        EXPECT_STREQ(scan_left_out_text(duplist_unreadable(), duplist_refused()),
                     "Left out: 3 unsafe names.");
    }
    std::string json = root_ + "/list.json", error;
    ASSERT_EQ(json_list_write(json.c_str(), &error), 0) << error;
    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"unsafe_name\": 3"), std::string::npos) << text.str();

    group_by_length();  // the members and the twin
    const int entry = first_member_entry();
    ASSERT_GE(entry, 0);
    char copy[PATH_BUF];
    EXPECT_EQ(extract_member(uint16_t(entry), copy, work_dir_1), 3);
    EXPECT_STREQ(copy, "");
    const uintmax_t size_before = fs::file_size(archive);
    EXPECT_EQ(delete_member(uint16_t(entry)), 3);
    EXPECT_EQ(fs::file_size(archive), size_before);
    EXPECT_FALSE(fs::exists(root_ + "/outside"));
    EXPECT_TRUE(work_dir_empty(work_dir_1));

    // After "--" the name is only a name: zip deletes that member.
    set_archive_law(0, ArchiveKind::zip_l, "X");
    EXPECT_EQ(delete_member(uint16_t(entry)), 0);
    ProcessResult listed = run_process({"/usr/bin/unzip", "-Z1", archive}, {}, "");
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3) << listed.out;
}

// The status line says which member is being deleted before the delete program starts,
// which may take long on a large archive: the screen is brought up to date first.
TEST_F(ArchiveMembers, ArchiveDeletingIsOnTheScreenBeforeTheProgramRuns) {
    static std::string shown, marker;
    static std::vector<std::string> flushed;  // what the status line said at each flush
    make(ArchiveKind::zip_l);
    write_file('D', "a.txt", "data of a.txt");
    marker = root_ + "/deleter-ran";
    const std::string program = root_ + "/deleter";
    std::ofstream(program) << "#!/bin/sh\ntouch '" << marker << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    std::string dos_program;
    ASSERT_EQ(dos_path_from_host(program.c_str(), &dos_program), 0);
    std::strcpy(settings().archive_laws[0].delete_program, dos_program.c_str());
    scan_selected();
    group_by_name();
    const int entry = first_member_entry();
    ASSERT_GE(entry, 0);
    static const Reporter recording = reporter_with({
        .status_line = [](const char* text) { shown = text != nullptr ? text : ""; },
        .flush = [] { flushed.push_back(shown + (fs::exists(marker) ? " (after the run)" : "")); },
    });
    flushed.clear();
    report_install(&recording);
    EXPECT_EQ(delete_member(uint16_t(entry)), 0);
    report_install(nullptr);
    EXPECT_EQ(flushed, std::vector<std::string>{"Archive deleting A.TXT..."});
    EXPECT_TRUE(fs::exists(marker));
}

namespace {

std::string file_bytes(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The JSON list of the duplicate list as it is.
std::string json_text(const std::string& root) {
    std::string json = root + "/list.json", error;
    EXPECT_EQ(json_list_write(json.c_str(), &error), 0) << error;
    return file_bytes(json);
}

const char* left_out_text() {
    return scan_left_out_text(duplist_unreadable(), duplist_refused(), duplist_not_whole(),
                              duplist_also_folder());
}

// A list entry's file as a test names it: a member by its real name ("d/d"), a plain file
// by its DOS path.
std::string entry_label(uint16_t entry) {
    const FileRecord r = file_record_copy(duplist_entry(entry));
    char archive[DIR_PATH_BUF];
    std::string member;
    if (member_source(r, archive, &member) == 0) {
        return std::string(archive) + ":" +
               (member.rfind("./", 0) == 0 ? member.substr(2) : member);
    }
    return record_full_path(&r);
}

// Entry of the file a label names; dup_entry_count when it is not in the list.
uint16_t entry_labelled(const std::string& label) {
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        if (duplist_entry(k) != 0 && entry_label(k) == label) return k;
    }
    return dup_entry_count;
}

// The groups of the duplicate list by their labels, each sorted.
std::vector<std::vector<std::string>> labelled_groups() {
    std::vector<std::vector<std::string>> groups(1);
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        if (duplist_entry(k) == 0) {
            groups.emplace_back();
        } else {
            groups.back().push_back(entry_label(k));
        }
    }
    if (groups.back().empty()) groups.pop_back();
    for (auto& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

// Unmounts what a test mounted on every way out, before the fixture removes the folders.
struct Mounts {
    std::vector<std::string> onto;
    ~Mounts() {
        for (const std::string& m : onto) bind_unmount(m);
    }
};

// A list program that ends with a failure may have listed half its archive: before a
// member goes, such a listing is not trusted, and the member stays.
TEST_F(ArchiveMembers, AMemberIsNotDeletedOnTheWordOfAListerThatFailed) {
    const std::string archive = host_path('D', "arc.x");
    make_archive(ArchiveKind::tar, archive, source_, {"a.txt"});
    set_archive_law(0, ArchiveKind::tar, "X");
    write_file('D', "a.txt", "data of a.txt");
    scan_selected();
    group_by_name();
    const int entry = first_member_entry();
    ASSERT_GE(entry, 0);
    // From now on the listing is whole but the program says it failed.
    const std::string lister = root_ + "/failing-lister";
    std::ofstream(lister) << "#!/bin/sh\n/usr/bin/tar \"$@\"\nexit 2\n";
    fs::permissions(lister, fs::perms::owner_all);
    std::string dos;
    ASSERT_EQ(dos_path_from_host(lister.c_str(), &dos), 0);
    std::strcpy(settings().archive_laws[0].list_program, dos.c_str());
    const uintmax_t size = fs::file_size(archive);
    push_key('y');
    EXPECT_EQ(delete_current_file(DupIndex(entry)), 0);
    EXPECT_EQ(fs::file_size(archive), size);
}

}  // namespace

// 7z cannot decrypt a member of a zip made with -P: it ends with exit code 255 and leaves an
// empty file. Two such members of different bytes are no copies of each other: the Alias
// pass counts them as not extracted whole, F7 and F10 cannot extract them, and F8 finds no
// partner in a group that holds both.
TEST_F(ArchiveMembers, EncryptedMembersOfDifferentBytesAreNeitherEqualNorDeleted) {
    for (const char* name : {"X", "Y"}) {
        const std::string from = root_ + "/secret/" + name;
        fs::create_directories(from);
        std::ofstream(from + "/m.bin", std::ios::binary) << std::string(5000, name[0]);
        ProcessResult made =
            run_process({"/usr/bin/zip", "-q", "-P", "pass",
                         host_path('D', std::string(name) + ".ZIP"), "--", "m.bin"},
                        {}, from);
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }
    set_archive_law(0, ArchiveKind::zip_7z, "ZIP");
    scan_selected();
    ASSERT_EQ(file_count, 2u);
    scan_mode = SCAN_ALIAS;
    sort_index_by_length();
    group_by_contents();
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_EQ(duplist_not_whole(), 2u);
    EXPECT_EQ(duplist_unreadable(), 0u);
    EXPECT_STREQ(left_out_text(), "Left out: 2 not extracted whole.");
    EXPECT_NE(json_text(root_).find("\"not_extracted_whole\": 2"), std::string::npos);
    EXPECT_TRUE(work_dir_empty(work_dir_2));

    // The two in one group, as the pass made it when it took the empty copies for them.
    duplist_clear();
    group_by_length();
    ASSERT_EQ(dup_entry_count, 2);
    char copy[PATH_BUF];
    EXPECT_EQ(extract_member(0, copy, work_dir_1), 3);  // F10: "Can't extract that file."
    EXPECT_STREQ(copy, "");
    EXPECT_EQ(binary_compare(0, 1), BC_EXTRACT_MARKED);
    const uint16_t x = entry_labelled("D:\\X.ZIP\\:m.bin");
    ASSERT_LT(x, dup_entry_count);
    const std::string archive = host_path('D', "X.ZIP");
    const std::string before = file_bytes(archive);
    push_key('y');
    push_key('n');  // "1 file would lose its last copy": no copy could be proven
    EXPECT_EQ(delete_current_file(x), 0);
    EXPECT_EQ(dup_entry_count, 2);
    EXPECT_EQ(file_bytes(archive), before);
    EXPECT_TRUE(work_dir_empty(work_dir_1));
    EXPECT_TRUE(work_dir_empty(work_dir_2));
}

// On a full working disk every extraction leaves an empty file (tar ends with exit code 2),
// and empty copies are equal: the member must not go for a partner that changed meanwhile,
// and the Alias pass must not take two different members for one.
TEST_F(ArchiveMembers, MembersExtractedOntoAFullWorkingDiskAreNoCopies) {
    const std::string x = host_path('D', "X.TAR"), y = host_path('D', "Y.TAR");
    const std::string from = root_ + "/from";
    fs::create_directories(from);
    std::ofstream(from + "/m.bin", std::ios::binary) << std::string(20000, 'm');
    make_archive(ArchiveKind::tar, x, from, {"m.bin"});
    make_archive(ArchiveKind::tar, y, from, {"m.bin"});
    set_archive_law(0, ArchiveKind::tar, "TAR");
    scan_selected();
    scan_mode = SCAN_ALIAS;
    sort_index_by_length();
    group_by_contents();
    ASSERT_EQ(labelled_groups(),
              (std::vector<std::vector<std::string>>{{"D:\\X.TAR\\:m.bin", "D:\\Y.TAR\\:m.bin"}}));

    // y.tar's member gets other bytes of its length; then the working disk fills up.
    std::ofstream(from + "/m.bin", std::ios::binary) << std::string(20000, 'M');
    fs::remove(y);
    make_archive(ArchiveKind::tar, y, from, {"m.bin"});
    Mounts mounts;
    for (const char* dir : {work_dir_1, work_dir_2}) {
        std::string host;
        ASSERT_EQ(dos_host_path(dir, &host), 0);
        if (const std::string reason = tmpfs_mount(host, 64 * 1024); !reason.empty()) {
            GTEST_SKIP() << "no small disk for the working folders: " << reason;
        }
        mounts.onto.push_back(host);
        std::ofstream(host + "/filler", std::ios::binary) << std::string(128 * 1024, 'f');
        ASSERT_LT(fs::file_size(host + "/filler"), 128u * 1024) << "the disk is full";
    }

    const std::string before = file_bytes(x);
    push_key('y');
    push_key('n');  // no whole copy of either side: the last-copy question
    EXPECT_EQ(delete_current_file(entry_labelled("D:\\X.TAR\\:m.bin")), 0);
    EXPECT_EQ(dup_entry_count, 2);
    EXPECT_EQ(file_bytes(x), before);
    EXPECT_EQ(binary_compare(0, 1), BC_EXTRACT_MARKED);

    duplist_clear();
    sort_index_by_length();
    group_by_contents();
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_EQ(duplist_not_whole(), 2u);
    EXPECT_STREQ(left_out_text(), "Left out: 2 not extracted whole.");
    for (const std::string& host : mounts.onto) {
        EXPECT_EQ(std::distance(fs::directory_iterator(host), fs::directory_iterator()), 1)
            << host << " holds only the filler";
    }
}

// A member "d" beside members under "d/": tar and 7z e write "d/d" over the copy of "d" as
// well, and their delete programs take "d" with everything under it. Such a member, found
// when the archive is listed, is never extracted nor deleted: the Alias pass counts it as
// also a folder and groups it with nothing, and F8 leaves the archive as it was.
TEST_F(ArchiveMembers, MemberThatIsAlsoAFolderIsNeverExtractedNorDeleted) {
    const std::string a(300, 'a'), b(300, 'b'), e(400, 'e');
    write_file('D', "OTHER", b);  // equal to d/d
    write_file('D', "TWIN", e);   // equal to s/e, which is also a folder
    const std::string archive = host_path('D', "ARC.X");
    for (ArchiveKind kind : {ArchiveKind::tar, ArchiveKind::seven_slt, ArchiveKind::zip_7z}) {
        SCOPED_TRACE(int(kind));
        fs::remove(archive);
        fs::remove_all(root_ + "/scratch");
        make_archive_entries(kind, archive, root_ + "/scratch",
                             {{"d", a}, {"d/d", b}, {"copy.txt", a}, {"s/e", e}, {"s/e/x/y", "y"}});
        set_archive_law(0, kind, "X");
        scan_selected();
        std::map<std::string, bool> folder;
        for (uint32_t k = 0; k < file_count; ++k) {
            const FileRecord r = file_record_copy(file_index_at(k));
            char in[DIR_PATH_BUF];
            std::string member;
            bool is_folder = true;
            if (member_source(r, in, &member, &is_folder) == 0) folder[member] = is_folder;
        }
        EXPECT_EQ(folder, (std::map<std::string, bool>{{"copy.txt", false},
                                                       {"d", true},
                                                       {"d/d", false},
                                                       {"s/e", true},
                                                       {"s/e/x/y", false}}));

        scan_mode = SCAN_ALIAS;
        duplist_clear();
        sort_index_by_length();
        group_by_contents();
        EXPECT_EQ(labelled_groups(),
                  (std::vector<std::vector<std::string>>{{"D:\\ARC.X\\:d/d", "D:\\OTHER"}}));
        EXPECT_EQ(duplist_also_folder(), 2u);
        EXPECT_STREQ(left_out_text(), "Left out: 2 also a folder.");
        EXPECT_NE(json_text(root_).find("\"also_a_folder\": 2"), std::string::npos);
        EXPECT_TRUE(work_dir_empty(work_dir_2));

        duplist_clear();
        group_by_length();
        const uint16_t d = entry_labelled("D:\\ARC.X\\:d");
        ASSERT_LT(d, dup_entry_count);
        char copy[PATH_BUF];
        EXPECT_EQ(extract_member(d, copy, work_dir_1), 3);
        EXPECT_EQ(binary_compare(d, entry_labelled("D:\\ARC.X\\:copy.txt")), BC_EXTRACT_MARKED);
        const std::string before = file_bytes(archive);
        EXPECT_EQ(delete_member(d), 3);
        push_key('y');
        push_key('y');  // even past the last-copy question the member is not deleted
        EXPECT_EQ(delete_current_file(d), 0);
        EXPECT_EQ(file_bytes(archive), before);
        // The member under the folder is read as itself.
        ASSERT_EQ(extract_member(entry_labelled("D:\\ARC.X\\:d/d"), copy, work_dir_1), 0);
        EXPECT_EQ(contents(copy), b);
        remove_temp_file(copy);
        EXPECT_TRUE(work_dir_empty(work_dir_1));
    }
}
