// Alias mode: byte-by-byte comparison along the length-ordered index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "archive/laws.h"
#include "archive/reader.h"
#include "base/report.h"
#include "dos/dos.h"
#include "dos/side_jobs.h"
#include "dupes_fixture.h"
#include "scan/scan.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "support/archive_laws.h"
#include "support/process.h"
#include "support/reporter.h"
#include "winlib/window.h"

namespace {

uint64_t fnv1a(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

class ContentMode : public DupesTest {
   protected:
    // The file list in index order (one file per run keeps equal lengths in scan order).
    std::vector<std::string> scan_in_order() {
        scan();
        sort_set_run_length(1);
        return file_list_paths();
    }

    std::string host_of(const std::string& dos_path) const {
        std::string host;
        EXPECT_EQ(dos_host_path(dos_path.c_str(), &host), 0) << dos_path;
        return host;
    }

    void rewrite(const std::string& dos_path, const std::string& contents) {
        std::ofstream out(host_of(dos_path), std::ios::binary | std::ios::trunc);
        out << contents;
    }

    bool any_matched_mark() const {
        for (uint32_t k = 0; k < file_count; k++) {
            const VmHandle h = *static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
            if (static_cast<FileRecord*>(vm_fetch(file_store, h))->flags & FILE_MATCHED)
                return true;
        }
        return false;
    }
};

TEST_F(ContentMode, ZeroLengthFilesFormOneGroupWithoutBeingOpened) {
    for (const char* f : {"E1", "A/E2", "B/E3", "B/E4"}) write_file('C', f, "");
    write_file('C', "FULL", "x");
    scan_in_order();
    scan_mode = SCAN_ALIAS;
    duplist_clear();
    sort_index_by_length();
    ASSERT_EQ(abort_requested, 0);
    const std::vector<std::string> index = file_list_paths();
    // In a batch, and as a run too long for one.
    for (uint32_t run_limit : {CONTENT_RUN_LIMIT, 2u}) {
        content_set_run_limit(run_limit);
        duplist_clear();
        dos_inject_fault("open", EACCES, 1);
        group_by_contents();
        // The fault is still pending: the pass opened nothing.
        EXPECT_LT(dos_open("C:\\FULL", DOS_OPEN_READ), 0);
        const Groups groups = duplist_paths();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0], std::vector<std::string>(index.begin(), index.begin() + 4));
        EXPECT_EQ(dup_byte_total, 0u);
    }
}

TEST_F(ContentMode, GroupsFollowTheirHeadsAndClaimedFilesAreNoHeads) {
    for (const char* f : {"P", "Q", "R", "S", "T", "U", "V"}) write_file('C', f, "");
    const std::vector<std::string> o = scan_in_order();
    // o0 = o2 and o1 = o3 (one length); o4 = o5 = o6 (another length).
    const std::string x(600, 'x'), y = std::string(599, 'x') + "y", z(20000, 'z');
    rewrite(o[0], x);
    rewrite(o[2], x);
    rewrite(o[1], y);
    rewrite(o[3], y);
    for (int i = 4; i < 7; i++) rewrite(o[size_t(i)], z);
    scan();
    sort_set_run_length(1);
    group(SCAN_ALIAS);
    EXPECT_EQ(duplist_paths(), (Groups{{o[0], o[2]}, {o[1], o[3]}, {o[4], o[5], o[6]}}));
    EXPECT_EQ(dup_entry_count, 9);
    EXPECT_EQ(dup_byte_total, 4 * 600u + 3 * 20000u);
    EXPECT_FALSE(any_matched_mark());
    // The content pass writes the Scan Stats fields after every addition.
    EXPECT_EQ(screen_cells(5, 13, 6), "7     ");
    EXPECT_FALSE(win_is_shown(screen_windows().progress));
    EXPECT_FALSE(win_is_shown(screen_windows().status_box));
}

TEST_F(ContentMode, NamesOfOneFileShareItsClassWithOrWithoutACopy) {
    for (const char* f : {"A", "ACOPY", "B", "C"}) write_file('C', f, "");
    const std::string a(9000, 'a'), b = std::string(8999, 'a') + "b",
                                    c = std::string(8999, 'a') + "c";
    std::ofstream(host_path('C', "A"), std::ios::binary) << a;
    std::ofstream(host_path('C', "ACOPY"), std::ios::binary) << a;
    std::ofstream(host_path('C', "B"), std::ios::binary) << b;
    std::ofstream(host_path('C', "C"), std::ios::binary) << c;
    // Other names: A's two more, B's one more; C stays alone.
    std::filesystem::create_directory(host_path('C', "L"));
    std::filesystem::create_hard_link(host_path('C', "A"), host_path('C', "L/A2"));
    std::filesystem::create_hard_link(host_path('C', "A"), host_path('C', "L/A3"));
    std::filesystem::create_hard_link(host_path('C', "B"), host_path('C', "L/B2"));
    for (uint32_t run_limit : {CONTENT_RUN_LIMIT, 2u}) {
        content_set_run_limit(run_limit);
        scan();
        group(SCAN_ALIAS);
        std::set<std::set<std::string>> found;
        for (const auto& g : duplist_paths())
            found.insert(std::set<std::string>(g.begin(), g.end()));
        EXPECT_EQ(found,
                  (std::set<std::set<std::string>>{{"C:\\A", "C:\\ACOPY", "C:\\L\\A2", "C:\\L\\A3"},
                                                   {"C:\\B", "C:\\L\\B2"}}))
            << "run limit " << run_limit;
        // The names of one file are that file: rewriting one name rewrites them all, and the
        // groups follow.
        std::ofstream(host_path('C', "L/B2"), std::ios::binary | std::ios::trunc) << c;
        scan();
        group(SCAN_ALIAS);
        found.clear();
        for (const auto& g : duplist_paths())
            found.insert(std::set<std::string>(g.begin(), g.end()));
        EXPECT_EQ(found,
                  (std::set<std::set<std::string>>{{"C:\\A", "C:\\ACOPY", "C:\\L\\A2", "C:\\L\\A3"},
                                                   {"C:\\B", "C:\\C", "C:\\L\\B2"}}))
            << "run limit " << run_limit;
        std::ofstream(host_path('C', "B"), std::ios::binary | std::ios::trunc) << b;
    }
}

TEST_F(ContentMode, UnreadableFilesAndMembersCompareAsDifferent) {
    for (const char* f : {"A", "B", "C", "D", "E"}) write_file('C', f, std::string(700, 'q'));
    const std::vector<std::string> o = scan_in_order();
    std::filesystem::remove(host_of(o[1]));  // deleted since the scan
    scan_mode = SCAN_ALIAS;
    duplist_clear();
    sort_index_by_length();
    // o[3] now stands for a member whose real name is not known: it cannot be extracted, so
    // it differs.
    for (uint32_t k = 0; k < file_count; k++) {
        const VmHandle h = *static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
        auto* r = static_cast<FileRecord*>(vm_fetch(file_store, h));
        if (record_full_path(r) == o[3]) {
            r->flags = uint16_t((r->flags & ~FILE_ARC_MASK) | (3 << FILE_ARC_SHIFT));
            vm_mark_dirty(file_store, h);
        }
    }
    group_by_contents();
    EXPECT_EQ(duplist_paths(), (Groups{{o[0], o[2], o[4]}}));
    // Neither is dropped without a word: both count as unreadable in the left-out line.
    EXPECT_EQ(duplist_unreadable(), 2u);
    EXPECT_STREQ(scan_left_out_text(duplist_unreadable()), "Left out: 2 unreadable.");
}

TEST_F(ContentMode, EscKeepsWholeClassesOfTheRunsDone) {
    for (const char* f : {"A", "B", "C", "D", "E", "F"}) write_file('C', f, "");
    const std::vector<std::string> o = scan_in_order();
    // Two runs: o0..o2 (100 bytes: a a b) and o3..o5 (200 bytes: c c c).
    for (int i = 0; i < 3; i++) rewrite(o[size_t(i)], std::string(100, i < 2 ? 'a' : 'b'));
    for (int i = 3; i < 6; i++) rewrite(o[size_t(i)], std::string(200, 'c'));
    scan();
    sort_set_run_length(1);
    scan_mode = SCAN_ALIAS;
    duplist_clear();
    sort_index_by_length();
    content_set_batch_files(1);  // one run a batch, a poll after each
    type_esc_at(DupesPhase::COMPARE, 1);
    group_by_contents();
    EXPECT_EQ(abort_requested, 0);
    EXPECT_EQ(duplist_paths(), (Groups{{o[0], o[1]}}));
    EXPECT_FALSE(any_matched_mark());
    EXPECT_FALSE(win_is_shown(screen_windows().progress));

    // A later pass over the same records (a resort) finds everything.
    dupes_set_poll_hook(nullptr);
    duplist_clear();
    group_by_contents();
    EXPECT_EQ(duplist_paths(), (Groups{{o[0], o[1]}, {o[3], o[4], o[5]}}));
}

TEST_F(ContentMode, EntryLimitStopsAdditionsButEqualFilesStayClaimed) {
    for (const char* f : {"A", "B", "C", "D", "E", "F", "G", "H"}) write_file('C', f, "");
    const std::vector<std::string> o = scan_in_order();
    // o0..o2 empty; o3..o5 equal; o6 = o7.
    for (int i = 3; i < 6; i++) rewrite(o[size_t(i)], "same");
    rewrite(o[6], "other");
    rewrite(o[7], "other");
    scan();
    sort_set_run_length(1);
    duplist_set_entry_limit(4);
    group(SCAN_ALIAS);
    EXPECT_EQ(duplist_paths(), (Groups{{o[0], o[1], o[2]}, {o[3], o[4]}}));
    EXPECT_EQ(dup_entry_count, 6);
    EXPECT_EQ(duplist_dropped(), 3u);  // o5, and the pair o6 = o7
    EXPECT_FALSE(any_matched_mark());
}

TEST_F(ContentMode, AgreesWithAHashOracle) {
    std::mt19937 rng(11);
    const size_t sizes[] = {0, 1, 511, 512, 513, 16384, 16896, 40000};
    std::map<size_t, std::string> base;
    for (size_t s : sizes) {
        std::string b(s, '\0');
        for (auto& c : b) c = char(rng() % 256);
        base[s] = b;
    }
    std::map<std::string, std::string> contents;  // DOS path -> bytes
    for (int i = 0; i < 90; i++) {
        const size_t s = sizes[rng() % 8];
        std::string b = base[s];
        const int variant = int(rng() % 6);
        if (s > 0 && variant > 0) {
            const size_t at[] = {0, s - 1, std::min<size_t>(512, s - 1),
                                 std::min<size_t>(16895, s - 1), s / 2};
            b[at[variant - 1]] ^= char(1 + variant);
        }
        const char drive = i % 3 == 0 ? 'D' : 'C';
        const std::string rel = "T" + std::to_string(i % 7) + "/F" + std::to_string(i) + ".BIN";
        write_file(drive, rel, b);
        std::string p = std::string(1, drive) + ":\\" + rel;
        std::replace(p.begin(), p.end(), '/', '\\');
        contents[p] = b;
    }
    std::map<std::pair<size_t, uint64_t>, std::vector<std::string>> by_hash;
    for (const auto& [path, bytes] : contents)
        by_hash[{bytes.size(), fnv1a(bytes)}].push_back(path);
    Groups expected;
    for (auto& [key, paths] : by_hash) {
        if (paths.size() > 1) expected.push_back(paths);
    }
    scan("CD");
    sort_set_run_length(7);
    group(SCAN_ALIAS);
    const Groups found = duplist_paths();
    EXPECT_EQ(normalised(found, true), normalised(expected, true));
    // Groups come by ascending length.
    for (size_t g = 1; g < found.size(); g++) {
        EXPECT_LE(contents[found[g - 1][0]].size(), contents[found[g][0]].size());
    }
}

TEST_F(ContentMode, CompareOpenFiles) {
    const std::string big(40000, 'b');
    struct Case {
        std::string a, b;
        int equal;
    };
    auto changed = [](std::string s, size_t at) {
        s[at] ^= 1;
        return s;
    };
    const Case cases[] = {
        {"", "", 1},
        {std::string(512, 'k'), std::string(512, 'k'), 1},
        {big, big, 1},
        {big, changed(big, 0), 0},
        {big, changed(big, 511), 0},
        {big, changed(big, 512), 0},
        {big, changed(big, 16896 + 100), 0},
        {big, changed(big, 39999), 0},
        {std::string(600, 'p'), std::string(700, 'p'), 0},  // a prefix is not equal
        {std::string(100, 'p'), std::string(101, 'p'), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        write_file('C', "CMP/A" + std::to_string(n), c.a);
        write_file('C', "CMP/B" + std::to_string(n), c.b);
        const DosHandle a = dos_open(("C:\\CMP\\A" + std::to_string(n)).c_str(), DOS_OPEN_READ);
        const DosHandle b = dos_open(("C:\\CMP\\B" + std::to_string(n)).c_str(), DOS_OPEN_READ);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(compare_open_files(a, b), c.equal) << "case " << n;
        EXPECT_EQ(compare_status, 0);
        dos_close(a);
        dos_close(b);
        n++;
    }
    const DosHandle a = dos_open("C:\\CMP\\A0", DOS_OPEN_READ);
    EXPECT_EQ(compare_open_files(a, -1), 0);
    EXPECT_EQ(compare_status, 1);
    dos_close(a);
}

// ---------------------------------------------------------------------------------------
// Archive members: read through copies extracted by the real archive programs.

using Members = std::vector<std::pair<std::string, std::string>>;  // name in archive, bytes

// How the pass cuts its work with members: copies at once, classes a long run holds, files
// of a batch.
struct MemberShape {
    uint32_t copies, table, batch;
};
const MemberShape MEMBER_SHAPES[] = {
    {CONTENT_MEMBER_COPIES, CONTENT_TABLE_LIMIT, CONTENT_BATCH_FILES},
    {2, CONTENT_TABLE_LIMIT, CONTENT_BATCH_FILES},  // runs of three or more members in chunks
    {2, 1, CONTENT_BATCH_FILES},                    // ... over several rounds
    {CONTENT_MEMBER_COPIES, CONTENT_TABLE_LIMIT, 1},
};

// Every entry below root: its path and whether it is a link, a folder or a file.
std::set<std::string> tree_of(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const auto type = e.symlink_status().type();
        out.insert(e.path().string().substr(root.size()) +
                   (type == std::filesystem::file_type::symlink     ? " link"
                    : type == std::filesystem::file_type::directory ? " dir"
                                                                    : " file"));
    }
    return out;
}

std::vector<std::string> extracting;  // "Extracting" messages of the recording reporter

class ContentMembers : public DupesTest {
   protected:
    // An archive on D: made by the kind's program from the given members, with law `law`
    // for files of extension ext.
    void archive(ArchiveKind kind, int law, const char* ext, const std::string& name,
                 const Members& members) {
        const std::string from = root_ + "/src-" + name;
        std::vector<std::string> names;
        for (const auto& [member, bytes] : members) {
            std::filesystem::create_directories(
                (std::filesystem::path(from) / member).parent_path());
            std::ofstream(std::filesystem::path(from) / member, std::ios::binary) << bytes;
            names.push_back(member);
        }
        make_archive(kind, host_path('D', name), from, names);
        set_archive_law(law, kind, ext);
    }
    static bool work_dirs_empty() {
        for (const char* dir : {work_dir_1, work_dir_2}) {
            std::string host;
            if (dos_host_path(dir, &host) != 0 || !std::filesystem::is_empty(host)) return false;
        }
        return true;
    }
    void alias(const MemberShape& s) {
        content_set_member_copies(s.copies);
        content_set_table_limit(s.table);
        content_set_batch_files(s.batch);
        group(SCAN_ALIAS);
    }
    // Counts the members extracted (the progress messages) while the pass runs.
    void record_messages() {
        static const Reporter recording = reporter_with({
            .progress_message =
                [](const char* text) {
                    if (text != nullptr && std::string(text).rfind("Extracting ", 0) == 0) {
                        extracting.push_back(text);
                    }
                },
        });
        extracting.clear();
        report_install(&recording);
    }
};

TEST_F(ContentMembers, AMemberEqualToAPlainFileGroupsWithIt) {
    for (ArchiveKind kind : {ArchiveKind::zip_l, ArchiveKind::seven_slt, ArchiveKind::tar}) {
        SCOPED_TRACE(int(kind));
        TearDown();
        SetUp();
        write_file('D', "PLAIN.TXT", "contents of a");
        archive(kind, 0, "X", "ARC.X",
                {{"a.txt", "contents of a"}, {"b.txt", "contents of b"}, {"c.txt", "unique"}});
        scan("D");
        record_messages();
        group(SCAN_ALIAS);
        messages_install();
        EXPECT_EQ(normalised(duplist_paths(), false),
                  (Groups{{"D:\\ARC.X\\A.TXT", "D:\\PLAIN.TXT"}}));
        // Each member of the run once; c.txt, of a length of its own, not at all.
        std::sort(extracting.begin(), extracting.end());
        EXPECT_EQ(extracting,
                  (std::vector<std::string>{"Extracting A.TXT...", "Extracting B.TXT..."}));
        EXPECT_TRUE(work_dirs_empty());
    }
}

// Members of one name, in two archives or in folders of one archive: their copies must not
// meet, so unequal ones stay apart however the pass cuts its work.
TEST_F(ContentMembers, MembersOfOneNameGroupOnlyWhenEqual) {
    const std::string x(3000, 'x'), y(3000, 'y');
    struct Case {
        const char* what;
        Members zip, seven;  // same.txt in ARC.X; p/, q/, r/same.txt in ARC.S
        Groups groups;       // sorted members
    };
    const Case cases[] = {
        {"two archives, unequal", {{"same.txt", x}}, {{"p/same.txt", y}}, {}},
        {"two archives, equal",
         {{"same.txt", x}},
         {{"p/same.txt", x}},
         {{"D:\\ARC.S\\P\\SAME.TXT", "D:\\ARC.X\\SAME.TXT"}}},
        {"folders, all unequal",
         {},
         {{"p/same.txt", x}, {"q/same.txt", y}, {"r/same.txt", std::string(3000, 'z')}},
         {}},
        {"folders, first and last equal",
         {},
         {{"p/same.txt", x}, {"q/same.txt", y}, {"r/same.txt", x}},
         {{"D:\\ARC.S\\P\\SAME.TXT", "D:\\ARC.S\\R\\SAME.TXT"}}},
        {"both, with a plain file",
         {{"same.txt", y}},
         {{"p/same.txt", x}, {"q/same.txt", y}, {"r/same.txt", x}},
         {{"D:\\ARC.S\\P\\SAME.TXT", "D:\\ARC.S\\R\\SAME.TXT"},
          {"D:\\ARC.S\\Q\\SAME.TXT", "D:\\ARC.X\\SAME.TXT", "D:\\SAME.TXT"}}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (!c.zip.empty()) archive(ArchiveKind::zip_l, 0, "X", "ARC.X", c.zip);
        archive(ArchiveKind::seven_slt, 1, "S", "ARC.S", c.seven);
        if (c.groups.size() == 2) write_file('D', "SAME.TXT", y);
        scan("D");
        for (const MemberShape& s : MEMBER_SHAPES) {
            alias(s);
            EXPECT_EQ(normalised(duplist_paths(), true), c.groups)
                << c.what << ": copies " << s.copies << ", table " << s.table;
            EXPECT_TRUE(work_dirs_empty()) << c.what << ": copies " << s.copies;
        }
    }
}

// Laws read in-process: the members of a zip, a 7z and a tar.gz are read into memory, with
// no program run and no copy made, and group as extracted copies do however the pass cuts
// its work (chunks, rounds, batches of one). Names no program could be handed (a leading
// '-', wildcards, a newline) are read by their bytes.
TEST_F(ContentMembers, MembersReadInProcessGroupWithoutCopies) {
    const std::string x(3000, 'x'), y(3000, 'y');
    const Members zip = {{"p/same.txt", x}, {"-dash", y}, {"[ab].txt", "bracketed"}};
    const Members seven = {{"q/same.txt", x}, {"r/same.txt", y}, {"new\nline.txt", "newline!"}};
    const Members tar = {{"s/same.txt", y}, {"*.txt", "bracketed"}, {"t/other.txt", "newline!"}};
    archive(ArchiveKind::zip_l, 0, "X", "ARC.X", zip);
    archive(ArchiveKind::seven_slt, 1, "S", "ARC.S", seven);
    archive(ArchiveKind::tar, 2, "T", "ARC.T", tar);
    ProcessResult gz = run_process({"/bin/gzip", "-n", host_path('D', "ARC.T")}, {}, "");
    ASSERT_EQ(gz.exit_code, 0) << gz.err;
    std::filesystem::rename(host_path('D', "ARC.T") + ".gz", host_path('D', "ARC.T"));
    write_file('D', "PLAIN.TXT", x);
    for (int law = 0; law < 3; law++) {
        for (char* program : {settings().archive_laws[law].list_program,
                              settings().archive_laws[law].extract_program})
            std::snprintf(program, 68, "%s", READER_NAME);
    }
    scan("D");
    const Groups expected = {
        {"D:\\ARC.S\\NE~D9A53.TXT", "D:\\ARC.T\\T\\OTHER.TXT"},
        {"D:\\ARC.S\\Q\\SAME.TXT", "D:\\ARC.X\\P\\SAME.TXT", "D:\\PLAIN.TXT"},
        {"D:\\ARC.S\\R\\SAME.TXT", "D:\\ARC.T\\S\\SAME.TXT", "D:\\ARC.X\\-DASH"},
        {"D:\\ARC.T\\~GRFQ3.TXT", "D:\\ARC.X\\AB~DP7GB.TXT"},  // "*.txt", "[ab].txt"
    };
    for (const MemberShape& s : MEMBER_SHAPES) {
        SCOPED_TRACE(s.copies);
        record_messages();
        alias(s);
        messages_install();
        EXPECT_EQ(normalised(duplist_paths(), true), expected) << "table " << s.table;
        EXPECT_TRUE(extracting.empty()) << extracting.size() << " copies extracted";
        EXPECT_TRUE(work_dirs_empty());
        EXPECT_EQ(duplist_unreadable() + duplist_not_whole() + duplist_refused(), 0u);
    }
}

// A member whose bytes are not as long as its listing said counts as not extracted whole,
// and a damaged archive's members as unreadable.
TEST_F(ContentMembers, MembersReadInProcessThatAreNotWholeAreCounted) {
    const std::string x(3000, 'x');
    archive(ArchiveKind::tar, 0, "T", "ARC.T", {{"a.txt", x}, {"b.txt", x}});
    write_file('D', "PLAIN.TXT", x);
    for (char* program :
         {settings().archive_laws[0].list_program, settings().archive_laws[0].extract_program})
        std::snprintf(program, 68, "%s", READER_NAME);
    scan("D");
    // The archive changes after the scan: a.txt shrinks, and the archive's end goes.
    const std::string from = root_ + "/src-ARC.T";
    std::ofstream(from + "/a.txt", std::ios::binary | std::ios::trunc) << x.substr(0, 100);
    make_archive(ArchiveKind::tar, host_path('D', "ARC.T"), from, {"a.txt", "b.txt"});
    alias(MEMBER_SHAPES[0]);
    EXPECT_EQ(normalised(duplist_paths(), true), (Groups{{"D:\\ARC.T\\B.TXT", "D:\\PLAIN.TXT"}}));
    EXPECT_EQ(duplist_not_whole(), 1u);
    std::filesystem::resize_file(host_path('D', "ARC.T"), 1024);  // b.txt's bytes cut off
    alias(MEMBER_SHAPES[0]);
    EXPECT_EQ(normalised(duplist_paths(), true), Groups{});
    EXPECT_EQ(duplist_not_whole(), 1u);
    EXPECT_EQ(duplist_unreadable(), 1u);
    EXPECT_TRUE(work_dirs_empty());
}

// Esc while members are extracted or compared: the pass stops, and no copy (nor a
// directory of one) stays in the working directories.
TEST_F(ContentMembers, NoCopyStaysBehindAfterEsc) {
    const std::string x(2000, 'x');
    Members members;
    for (const char* d : {"a", "b", "c", "d", "e", "f"}) {
        members.emplace_back(std::string(d) + "/same.txt",
                             d[0] < 'd' ? x : std::string(2000, d[0]));
    }
    archive(ArchiveKind::tar, 0, "Y", "ARC.Y", members);
    write_file('D', "PLAIN", x);
    scan("D");
    int stopped = 0;
    for (const MemberShape& s : {MEMBER_SHAPES[0], MEMBER_SHAPES[1]}) {
        for (int poll = 1; poll <= 9; poll++) {
            type_esc_at(DupesPhase::COMPARE, poll);
            alias(s);
            EXPECT_EQ(abort_requested, 0);
            EXPECT_TRUE(work_dirs_empty()) << "copies " << s.copies << ", poll " << poll;
            if (dup_entry_count == 0) stopped++;
        }
    }
    EXPECT_GT(stopped, 2);  // Esc came before the group was found
}

// Laws read in-process, many archives: read side by side, the pass gives the groups and the
// counts of the archives read one after another (one reader), however it cuts its work;
// also with an archive cut short after the scan and an encrypted member among them.
TEST_F(ContentMembers, ArchivesReadSideBySideGroupAsOneAfterAnother) {
    std::vector<std::string> contents;
    contents.reserve(5);
    for (int c = 0; c < 5; c++)
        contents.push_back(std::string(2000 + 500 * (c % 3), char('a' + c)));
    const ArchiveKind kinds[] = {ArchiveKind::zip_l, ArchiveKind::seven_slt, ArchiveKind::tar};
    const char* exts[] = {"X", "S", "T"};
    for (int law = 0; law < 3; law++) {
        for (int a = 0; a < 4; a++) {
            Members members;
            for (int m = 0; m < 4; m++) {
                members.emplace_back("m" + std::to_string(m) + "/f.txt",
                                     contents[size_t((a + m * law + m) % 5)]);
            }
            archive(kinds[law], law, exts[law],
                    "A" + std::to_string(law) + std::to_string(a) + "." + exts[law], members);
        }
        for (char* program : {settings().archive_laws[law].list_program,
                              settings().archive_laws[law].extract_program})
            std::snprintf(program, 68, "%s", READER_NAME);
    }
    const std::string src = root_ + "/src-locked";
    std::filesystem::create_directories(src);
    std::ofstream(src + "/f.txt", std::ios::binary) << contents[0];
    ProcessResult zip = run_process(
        {"/usr/bin/zip", "-q", "-P", "SECRET", host_path('D', "LOCKED.X"), "f.txt"}, {}, src);
    ASSERT_EQ(zip.exit_code, 0) << zip.err;
    for (int c = 0; c < 5; c++) write_file('D', "PLAIN" + std::to_string(c), contents[size_t(c)]);
    scan("D");
    // A tar cut short after the scan: its members are damaged.
    std::filesystem::resize_file(host_path('D', "A20.T"), 1024);
    struct Outcome {
        Groups groups;
        uint32_t unreadable, not_whole;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](int readers, const MemberShape& s) {
        dos_side_set_workers(readers);
        alias(s);
        return Outcome{normalised(duplist_paths(), true), duplist_unreadable(),
                       duplist_not_whole()};
    };
    const Outcome one = run(1, MEMBER_SHAPES[0]);
    ASSERT_EQ(one.groups.size(), 5u);
    EXPECT_EQ(one.unreadable, 5u);  // the four of the cut tar, the encrypted one
    for (const MemberShape& s : MEMBER_SHAPES) {
        EXPECT_EQ(run(4, s), one) << "copies " << s.copies << ", table " << s.table;
        EXPECT_EQ(run(1, s), one) << "copies " << s.copies << ", table " << s.table;
        EXPECT_TRUE(work_dirs_empty());
    }
}

// Esc while a reader of an archive is stuck in the kernel: the pass ends all the same,
// leaves no group, no copy and no flag behind; the reader is given up on and comes back
// later to memory of its own, and the next pass reads every archive again.
TEST_F(ContentMembers, EscEndsThePassWhileAnArchiveReaderIsStuck) {
    const std::string x(3000, 'x');
    for (int a = 0; a < 6; a++) {
        archive(ArchiveKind::tar, 0, "T", "A" + std::to_string(a) + ".T",
                {{"same.txt", x}, {"other.txt", std::string(1000 + a, 'o')}});
    }
    for (char* program :
         {settings().archive_laws[0].list_program, settings().archive_laws[0].extract_program})
        std::snprintf(program, 68, "%s", READER_NAME);
    write_file('D', "PLAIN", x);
    scan("D");
    static const Reporter esc_once_stuck = reporter_with({.progress_poll = [] {
        if (dos_stalled_workers() > 0) abort_requested = 1;
        return 0;
    }});
    dos_side_set_workers(3);
    dos_inject_stall("side");
    const DosAbandoned before = dos_abandoned();
    report_install(&esc_once_stuck);
    alias(MEMBER_SHAPES[0]);
    messages_install();
    EXPECT_EQ(abort_requested, 0);
    EXPECT_EQ(dup_entry_count, 0u);
    EXPECT_TRUE(work_dirs_empty());
    EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
    dos_release_stalls();
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        usleep(2000);
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (dos_pool_abandoned_out() != 0 && now.tv_sec - start.tv_sec < 20);
    EXPECT_EQ(dos_pool_abandoned_out(), 0);
    alias(MEMBER_SHAPES[0]);
    Groups expected = {{"D:\\PLAIN"}};
    for (int a = 0; a < 6; a++) expected[0].push_back("D:\\A" + std::to_string(a) + ".T\\SAME.TXT");
    EXPECT_EQ(normalised(duplist_paths(), true), normalised(expected, true));
}

// An extractor that keeps the archive's folders puts old/notes.txt at that path: the pass
// finds the copy there, and nothing of the folders stays. One that puts a link on the way,
// or writes beside its folder, gives no copy and is not followed.
TEST_F(ContentMembers, ExtractorKeepingFoldersIsFoundAndCleanedUp) {
    const std::string notes(1500, 'n'), deep(1600, 'd'), same(1700, 's');
    const Members members = {{"old/notes.txt", notes},
                             {"a/b/c/deep.txt", deep},
                             {"x/same.txt", same},
                             {"y/same.txt", same},
                             {"z/same.txt", same}};
    struct Law {
        ArchiveKind kind;
        const char* program;
        const char* params;
    };
    for (const Law& law : {Law{ArchiveKind::zip_l, "/usr/bin/unzip", "-o -qq %1 %2"},
                           Law{ArchiveKind::seven_slt, "/usr/bin/7z", "x -y -spd %1 -- %2"},
                           Law{ArchiveKind::tar, "/usr/bin/tar", "-xf %1 --no-unquote -- %2"}}) {
        SCOPED_TRACE(law.params);
        TearDown();
        SetUp();
        archive(law.kind, 0, "X", "ARC.X", members);
        set_extract_law(0, law.program, law.params);
        write_file('D', "NOTES.TWN", notes);
        write_file('D', "DEEP.TWN", deep);
        write_file('D', "SAME.TWN", same);
        scan("D");
        for (const MemberShape& s : MEMBER_SHAPES) {
            alias(s);
            EXPECT_EQ(normalised(duplist_paths(), true),
                      (Groups{{"D:\\ARC.X\\A\\B\\C\\DEEP.TXT", "D:\\DEEP.TWN"},
                              {"D:\\ARC.X\\OLD\\NOTES.TXT", "D:\\NOTES.TWN"},
                              {"D:\\ARC.X\\X\\SAME.TXT", "D:\\ARC.X\\Y\\SAME.TXT",
                               "D:\\ARC.X\\Z\\SAME.TXT", "D:\\SAME.TWN"}}))
                << "copies " << s.copies << ", table " << s.table;
            EXPECT_EQ(duplist_unreadable(), 0u);
            EXPECT_TRUE(work_dirs_empty()) << "copies " << s.copies;
        }
    }

    // Extractors that try to lead the pass out of its folder: old/notes.txt is never read
    // through a link, and a file written beside the run's folder goes with the copy's.
    const std::string outside = root_ + "/outside";
    std::filesystem::create_directories(outside + "/old");
    std::ofstream(outside + "/old/notes.txt", std::ios::binary) << notes;
    for (const std::string& script :
         {"ln -s '" + outside + "' old", "mkdir old && ln -s '" + outside + "/old/notes.txt' old/",
          "printf %s '" + notes + "' > ../notes.txt",
          "printf %s '" + notes + "' > notes.txt.part"}) {
        SCOPED_TRACE(script.substr(0, 40));
        const std::string program = root_ + "/extractor";
        std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        set_extract_law(0, program.c_str(), "%1 %2");
        alias(MEMBER_SHAPES[0]);
        EXPECT_EQ(duplist_unreadable(), 5u);  // the script makes no copy of any member
        EXPECT_EQ(normalised(duplist_paths(), true), Groups{});
        EXPECT_TRUE(work_dirs_empty());
        EXPECT_EQ(tree_of(outside), (std::set<std::string>{"/old dir", "/old/notes.txt file"}));
    }
}

// ---------------------------------------------------------------------------------------
// Hostile member names: each member of an archive has a plain twin of its contents on D:,
// so a member extracted rightly groups with its twin; one that is refused, whose extract
// program failed, or whose run left no copy ZEP could take, is counted. Nothing is written
// anywhere else.

enum class Fate { grouped, unreadable, not_whole, unsafe, absent };
struct Hostile {
    ArchiveEntry entry;  // a link points at <root>/outside/secret (its data is set here)
    Fate fate[2];        // under the extract law without "--", and under the README's
};

class HostileMembers : public ContentMembers {
   protected:
    // Runs the Alias pass over ARC.X (made of the cases by the kind's builder) once with
    // each extract law: program by host path, Opts without and with "--".
    void run(ArchiveKind kind, const char* program, const char* unsafe_params,
             std::vector<Hostile> cases) {
        const std::string outside = root_ + "/outside";
        const std::string secret_path = outside + "/secret";
        const std::string secret(secret_path.size(), 's');  // as long as the link's target
        std::filesystem::create_directories(outside);
        std::ofstream(secret_path, std::ios::binary) << secret;
        std::vector<ArchiveEntry> entries;
        for (size_t i = 0; i < cases.size(); i++) {
            ArchiveEntry& e = cases[i].entry;
            e.data = e.link ? secret_path
                            : "member " + std::to_string(i) + std::string(1000 + 7 * i, 'm');
            entries.push_back(e);
            write_file('D', "TWIN" + std::to_string(i), e.link ? secret : e.data);
        }
        make_archive_entries(kind, host_path('D', "ARC.X"), root_ + "/scratch", entries);
        set_archive_law(0, kind, "X");
        scan("D");
        const std::vector<std::string> listed = file_list_paths();
        const size_t members =
            size_t(std::count_if(listed.begin(), listed.end(), [](const std::string& p) {
                return p.rfind("D:\\ARC.X\\", 0) == 0;
            }));
        const std::set<std::string> before = tree_of(root_);
        for (int law : {0, 1}) {
            SCOPED_TRACE(law == 0 ? unsafe_params : "the README's law");
            if (law == 0) {
                set_extract_law(0, program, unsafe_params);
            } else {
                set_archive_law(0, kind, "X");
            }
            alias(MEMBER_SHAPES[0]);
            std::set<std::string> grouped;
            for (const auto& g : duplist_paths()) {
                ASSERT_EQ(g.size(), 2u) << g[0];
                grouped.insert(g[0].rfind("D:\\ARC.X\\", 0) == 0 ? g[1] : g[0]);
            }
            size_t absent = 0;
            uint32_t unreadable = 0, not_whole = 0, unsafe = 0;
            for (size_t i = 0; i < cases.size(); i++) {
                const Fate f = cases[i].fate[law];
                EXPECT_EQ(grouped.count("D:\\TWIN" + std::to_string(i)),
                          f == Fate::grouped ? 1u : 0u)
                    << cases[i].entry.name;
                absent += f == Fate::absent;
                unreadable += f == Fate::unreadable;
                not_whole += f == Fate::not_whole;
                unsafe += f == Fate::unsafe;
            }
            EXPECT_EQ(members, cases.size() - absent);
            EXPECT_EQ(duplist_unreadable(), unreadable);
            EXPECT_EQ(duplist_not_whole(), not_whole);
            EXPECT_EQ(duplist_refused(), unsafe);
            EXPECT_EQ(tree_of(root_), before);  // nothing written, nothing left behind
            EXPECT_TRUE(work_dirs_empty());
        }
        std::ifstream in(secret_path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, secret);
    }
};

}  // namespace

TEST_F(HostileMembers, HostileNamesInZipArchives) {
    const std::string d_folder = "-d" + root_ + "/outside/dfolder";  // unzip's -d<folder>
    using F = Fate;
    run(ArchiveKind::zip_7z, "/usr/bin/unzip", "-o -j -qq %1 %2",
        {{{d_folder}, {F::unsafe, F::grouped}},
         {{"-dash"}, {F::unsafe, F::grouped}},
         {{"a.txt"}, {F::grouped, F::grouped}},
         {{"b.txt"}, {F::grouped, F::grouped}},
         {{"[ab].txt"}, {F::unreadable, F::grouped}},  // unzip: a.txt and b.txt
         {{"*.txt"}, {F::not_whole, F::grouped}},      // unzip: every .txt, and a warning
         {{"q?.txt"}, {F::unreadable, F::grouped}},
         {{"qx.txt"}, {F::grouped, F::grouped}},
         {{"../up.txt"}, {F::absent, F::absent}},
         {{"/abs.txt"}, {F::not_whole, F::grouped}},  // unzip warns (exit 1) as it strips "/"
         // Listed as new_line.txt, which unzip does not find (exit 11).
         {{"new\nline.txt"}, {F::not_whole, F::unreadable}},
         {{"old/notes.txt"}, {F::grouped, F::grouped}},
         {{"link", "", true}, {F::unreadable, F::unreadable}}});
}

TEST_F(HostileMembers, HostileNamesIn7zArchives) {
    const std::string o_folder = "-o" + root_ + "/outside/ofolder";  // 7z's -o<folder>
    using F = Fate;
    run(ArchiveKind::seven_slt, "/usr/bin/7z", "e -y -spd %1 %2",
        {{{o_folder}, {F::unsafe, F::grouped}},
         {{"-dash"}, {F::unsafe, F::grouped}},
         {{"a.txt"}, {F::grouped, F::grouped}},
         {{"b.txt"}, {F::grouped, F::grouped}},
         {{"[ab].txt"}, {F::grouped, F::grouped}},
         {{"*.txt"}, {F::grouped, F::grouped}},
         {{"@lst"}, {F::not_whole, F::grouped}},  // without "--": a list file, not there
         {{"../up.txt"}, {F::absent, F::absent}},
         {{"/abs.txt"}, {F::grouped, F::grouped}},
         {{"new\nline.txt"}, {F::unreadable, F::unreadable}},  // listed as new_line.txt
         {{"old/notes.txt"}, {F::grouped, F::grouped}},
         {{"link", "", true}, {F::unreadable, F::unreadable}}});
}

TEST_F(HostileMembers, HostileNamesInTarArchives) {
    const std::string c_folder = "-C" + root_ + "/outside/cfolder";  // tar's -C<folder>
    using F = Fate;
    run(ArchiveKind::tar, "/usr/bin/tar", "-xf %1 --no-unquote --xform=s:.*/:: %2",
        {{{c_folder}, {F::unsafe, F::grouped}},
         {{"-dash"}, {F::unsafe, F::grouped}},
         {{"a.txt"}, {F::grouped, F::grouped}},
         {{"b.txt"}, {F::grouped, F::grouped}},
         {{"[ab].txt"}, {F::grouped, F::grouped}},
         {{"*.txt"}, {F::grouped, F::grouped}},
         {{"../up.txt"}, {F::absent, F::absent}},
         {{"/abs.txt"}, {F::grouped, F::grouped}},
         {{"new\nline.txt"}, {F::grouped, F::grouped}},
         {{"old/notes.txt"}, {F::grouped, F::grouped}},
         {{"link", "", true}, {F::absent, F::absent}}});  // tar's listing shows no links
}
