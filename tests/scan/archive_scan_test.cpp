// Archives scanned as directories: the listings of the real list programs, the records
// they give, and listings that are no listing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "archive/laws.h"
#include "archive/reader.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dos/threads.h"
#include "scan/mask.h"
#include "scan/members.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "shell/messages.h"
#include "support/archive_laws.h"
#include "support/engine_fixture.h"
#include "support/process.h"
#include "support/reporter.h"

namespace {

namespace fs = std::filesystem;

// Scans drive D: with one archive on it and checks the records that come out. An archive is either
// packed from files with these names or only pretended by a shell script that prints a listing.
// Each test ties the extension X to an archive law, scans, and lets members() split the file list
// into archive members and plain files. The names serve both as source files and as expected
// results, and bring in a subfolder, a blank, a leading dash, quotes and a non-ASCII letter.
const std::vector<std::string> MEMBERS = {"a.txt", "dir/sub/my file.txt", "-dash", "quo'te\"s",
                                          "caf\xc3\xa9.txt"};

class ArchiveScan : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        source_ = root_ + "/src";
        for (const std::string& m : MEMBERS) {
            fs::create_directories(fs::path(source_ + "/" + m).parent_path());
            // The contents include the name, so sizes can be worked out later: "a.txt" gives 8 + 5
            // = 13 bytes.
            std::ofstream(source_ + "/" + m, std::ios::binary) << "data of " << m;
        }
        select_drives("D");
    }

    // "real name=size" of every member in the file list, and the plain files' paths.
    std::map<std::string, uint64_t> members(std::vector<std::string>* plain = nullptr) {
        std::map<std::string, uint64_t> out;
        for (uint32_t k = 0; k < file_count; ++k) {
            FileRecord r = file_record_copy(file_index_at(k));
            char archive[DIR_PATH_BUF];
            std::string name;
            // A record without an archive is a plain file; it never enters the map, so callers who
            // care must pass the vector.
            if (file_arc_index(&r) == FILE_NO_ARCHIVE) {
                if (plain != nullptr) plain->push_back(record_full_path(&r));
                continue;
            }
            // The record's own name may be just an 8.3 alias, so the real one is asked for here.
            EXPECT_EQ(member_source(r, archive, &name), 0) << r.name;
            EXPECT_STREQ(archive, "D:\\ARC.X\\");
            // Dropping a leading "./" makes the names comparable whichever way a listing writes
            // them.
            if (name.rfind("./", 0) == 0) name = name.substr(2);
            out[name] = file_length(&r);
        }
        return out;
    }

    std::string source_;
};

TEST_F(ArchiveScan, EveryListingShapeGivesTheMembersByTheirRealNames) {
    std::map<std::string, uint64_t> expected;
    for (const std::string& m : MEMBERS) expected[m] = ("data of " + m).size();
    const ArchiveKind kinds[] = {ArchiveKind::zip_l, ArchiveKind::zip_v, ArchiveKind::seven_l,
                                 ArchiveKind::seven_slt, ArchiveKind::tar};
    for (ArchiveKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        std::string archive = host_path('D', "arc.x");
        // All kinds reuse one file name, so the archive of the round before has to go first.
        fs::remove(archive);
        make_archive(kind, archive, source_, MEMBERS);
        set_archive_law(0, kind, "X");
        scan_selected();
        std::vector<std::string> plain;
        EXPECT_EQ(members(&plain), expected);
        EXPECT_TRUE(plain.empty());  // the archive is a directory, not a file
    }
}

// Archives that ZEP's reader lists are listed ahead of the walk, a few at a time: the file
// list is the one that listing each archive when the walk meets it gives, record for record
// and in the same order, and so are the archives left out as damaged or encrypted. A folder
// of many archives of each format, plain files between them, a damaged and an encrypted
// one, and a subfolder whose entries must wait for the listings before it.
TEST_F(ArchiveScan, ListingsReadAheadRecordWhatListingsOneByOneRecord) {
    const ArchiveKind kinds[] = {ArchiveKind::zip_l, ArchiveKind::seven_slt, ArchiveKind::tar};
    const char* exts[] = {"X", "S", "T"};
    fs::create_directories(host_path('D', "in/sub"));
    for (int law = 0; law < 3; law++) {
        set_archive_law(law, kinds[law], exts[law]);
        for (char* program : {settings().archive_laws[law].list_program,
                              settings().archive_laws[law].extract_program})
            std::snprintf(program, 68, "%s", READER_NAME);
        for (int a = 0; a < 4; a++) {
            const std::string name =
                "A" + std::to_string(a) + std::to_string(law) + "." + exts[law];
            make_archive(kinds[law], host_path('D', "in/" + name), source_, MEMBERS);
            write_file('D', "in/P" + std::to_string(a) + std::to_string(law), "plain");
        }
    }
    std::string noise;
    for (int i = 0; i < 5000; i++) noise += char(i * 7919 % 251);
    write_file('D', "in/NOISE.X", noise);
    ProcessResult seven = run_process(
        {"/usr/bin/7z", "a", "-bd", "-pSECRET", "-mhe=on", host_path('D', "in/HIDDEN.S"), "a.txt"},
        {}, source_);
    ASSERT_EQ(seven.exit_code, 0) << seven.err;
    make_archive(ArchiveKind::tar, host_path('D', "in/sub/INNER.T"), source_, MEMBERS);
    struct Scanned {
        std::vector<std::string> paths;
        uint32_t damaged, encrypted;
        bool operator==(const Scanned&) const = default;
    };
    auto scan_with = [&](int ahead) {
        reader_set_lists_ahead(ahead);
        scan_selected();
        return Scanned{file_list_paths(), scan_left_out().damaged_archives,
                       scan_left_out().encrypted_archives};
    };
    const Scanned one_by_one = scan_with(0);
    ASSERT_EQ(one_by_one.damaged, 1u);
    ASSERT_EQ(one_by_one.encrypted, 1u);
    ASSERT_GT(one_by_one.paths.size(), 13 * MEMBERS.size());
    EXPECT_EQ(scan_with(READER_LISTS_AHEAD), one_by_one);
    EXPECT_EQ(scan_with(2), one_by_one);
    EXPECT_EQ(reader_lists_begun(), 0);
}

// Esc while the scan waits for a listing read ahead whose worker is stuck in the kernel:
// the scan ends, the listing is given up (and counted), nothing is left begun, and a scan
// after it lists every archive again.
TEST_F(ArchiveScan, EscEndsAScanWhoseListingAheadIsStuck) {
    set_archive_law(0, ArchiveKind::tar, "T");
    for (char* program :
         {settings().archive_laws[0].list_program, settings().archive_laws[0].extract_program})
        std::snprintf(program, 68, "%s", READER_NAME);
    for (int a = 0; a < 6; a++)
        make_archive(ArchiveKind::tar, host_path('D', "A" + std::to_string(a) + ".T"), source_,
                     MEMBERS);
    static const Reporter esc_once_stuck = reporter_with({.progress_poll = [] {
        if (dos_stalled_workers() > 0) abort_requested = 1;
        return 0;
    }});
    report_install(&esc_once_stuck);
    dos_inject_stall("side");
    EXPECT_TRUE(scan_selected());  // aborted, not hung
    EXPECT_GE(scan_left_out().given_up, 1u);
    EXPECT_EQ(reader_lists_begun(), 0);
    messages_install();
    dos_release_stalls();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dos_pool_abandoned_out() != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(dos_pool_abandoned_out(), 0);
    abort_requested = 0;
    EXPECT_FALSE(scan_selected());
    EXPECT_EQ(file_count, 6 * MEMBERS.size());
}

TEST_F(ArchiveScan, RecordsOfAnArchiveAndItsInnerDirectory) {
    make_archive(ArchiveKind::zip_l, host_path('D', "arc.x"), source_, MEMBERS);
    set_archive_law(3, ArchiveKind::zip_l, "X");
    scan_selected();
    int inner = 0;
    for (uint32_t k = 0; k < file_count; ++k) {
        FileRecord r = file_record_copy(file_index_at(k));
        // This 3 is the law's slot, chosen above; the 3 on the next line is drive D:, counted from
        // A: as 0.
        EXPECT_EQ(file_arc_index(&r), 3);
        EXPECT_EQ(file_drive(&r), 3);
        if ((r.flags & FILE_ARC_SUBDIR) == 0) {
            EXPECT_STREQ(record_path(&r), "D:\\ARC.X\\");
            continue;
        }
        ++inner;
        EXPECT_STREQ(record_path(&r), "D:\\ARC.X\\ -> DIR\\SUB");
        // "my file.txt" has a blank, so the record holds an alias with two characters before the
        // tilde.
        EXPECT_EQ(std::string(r.name).find('~'), 2u) << r.name;  // an 8.3 alias
        auto* d = static_cast<DirRecord*>(vm_fetch(dir_store, r.directory));
        ASSERT_NE(d, nullptr);
        // The parent of the inner directory is the archive, not the root of D:, which the path
        // below confirms.
        VmHandle archive = d->parent;
        char path[DIR_PATH_BUF];
        dir_path(path, archive);
        EXPECT_STREQ(path, "D:\\ARC.X\\");
    }
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(file_count, MEMBERS.size());
    EXPECT_EQ(dir_count, 3u);  // D:, the archive, its inner directory
}

TEST_F(ArchiveScan, MaskFiltersMembersAndAnArchiveWithoutMatchesIsAFile) {
    make_archive(ArchiveKind::zip_l, host_path('D', "arc.x"), source_, MEMBERS);
    set_archive_law(0, ArchiveKind::zip_l, "X");
    // Room for the 8 and 3 characters of a DOS name, each with its closing NUL.
    char n[9], e[4];
    mask_apply("*.TXT", mask_parse("*.TXT", n, e));
    scan_selected();
    EXPECT_EQ(members().size(), 3u);  // a.txt, my file.txt, café.txt
    mask_apply("*.X", mask_parse("*.X", n, e));
    scan_selected();
    std::vector<std::string> plain;
    // No member ends in .X, but the archive's own name does, so it falls back to an ordinary file
    // and passes the mask.
    EXPECT_TRUE(members(&plain).empty());
    EXPECT_EQ(plain, std::vector<std::string>{"D:\\ARC.X"});
}

TEST_F(ArchiveScan, NoListingMeansAnOrdinaryFile) {
    write_file('D', "arc.x", "not really an archive");
    std::string lister = root_ + "/lister";
    std::ofstream(lister) << "#!/bin/sh\n"
                             "case \"$1\" in\n"
                             "*) yes 'garbage line that is no listing' | head -n 300000 ;;\n"
                             "esac\n";
    chmod(lister.c_str(), 0755);
    set_archive_law(0, ArchiveKind::zip_l, "X");
    for (const std::string& program : {lister, root_ + "/missing"}) {
        std::string dos;
        if (dos_path_from_host(program.c_str(), &dos) != 0) dos = "Z:\\NO\\SUCH";
        std::strcpy(settings().archive_laws[0].list_program, dos.c_str());
        scan_selected();
        std::vector<std::string> plain;
        EXPECT_TRUE(members(&plain).empty()) << program;
        EXPECT_EQ(plain, std::vector<std::string>{"D:\\ARC.X"}) << program;
    }
    // Names that climb out of the archive are left out; the others count.
    std::ofstream(lister) << "#!/bin/sh\n"
                             "echo '-rw-r--r-- me/me 5 2026-12-24 06:00 ../evil'\n"
                             "echo '-rw-r--r-- me/me 5 2026-12-24 06:00 a/../../evil'\n"
                             "echo '-rw-r--r-- me/me 5 2026-12-24 06:00 ./fine..txt'\n";
    std::string lister_dos;
    ASSERT_EQ(dos_path_from_host(lister.c_str(), &lister_dos), 0);
    std::strcpy(settings().archive_laws[0].list_program, lister_dos.c_str());
    scan_selected();
    EXPECT_EQ(members(), (std::map<std::string, uint64_t>{{"fine..txt", 5}}));
    EXPECT_EQ(scan_left_out().unsafe_names, 2u);  // never silently missing
    EXPECT_STREQ(scan_left_out_text(), "Left out: 2 unsafe names.");

    // A listing of the right shape that names no member: an ordinary file too.
    std::ofstream(lister) << "#!/bin/sh\nprintf 'Archive:  x\\n  Length      Date    Time    "
                             "Name\\n---------  ---------- -----   ----\\n---------\\n'\n";
    std::string dos;
    ASSERT_EQ(dos_path_from_host(lister.c_str(), &dos), 0);
    std::strcpy(settings().archive_laws[0].list_program, dos.c_str());
    scan_selected();
    std::vector<std::string> plain;
    EXPECT_TRUE(members(&plain).empty());
    EXPECT_EQ(plain.size(), 1u);
}

}  // namespace
