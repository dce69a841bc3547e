// Archive listings that run side by side during the scan: the file list they give is the
// one the listings run one at a time give, whatever their programs do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/laws.h"
#include "archive/list_runs.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "scan/members.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "support/archive_laws.h"
#include "support/engine_fixture.h"
#include "support/reporter.h"

namespace {

namespace fs = std::filesystem;

class ListingRuns : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        select_drives("D");
        set_archive_law(0, ArchiveKind::tar, "X");
        const std::string source = root_ + "/src";
        const std::vector<std::string> names = {"a.txt", "dir/sub/b.txt", "long member name.txt"};
        for (const std::string& m : names) {
            const fs::path file = fs::path(source) / m;
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "data of " << m;
        }
        // Archives among plain files and folders, one that is none, and a folder between.
        for (const char* archive :
             {"one.x", "two.x", "sub/three.x", "sub/four.x", "sub/deep/five.x", "six.x"}) {
            fs::create_directories(fs::path(host_path('D', archive)).parent_path());
            make_archive(ArchiveKind::tar, host_path('D', archive), source, names);
        }
        write_file('D', "broken.x", "no archive");
        write_file('D', "plain.txt", "plain");
        write_file('D', "sub/plain.txt", "plain too");
        write_file('D', "sub/deep/zz.txt", "deep");
    }

    // Every record as the list holds it, in its order, with the real names of members.
    std::vector<std::string> file_list() {
        std::vector<std::string> out;
        for (uint32_t k = 0; k < file_count; ++k) {
            FileRecord r = file_record_copy(file_index_at(k));
            std::string line = std::string(record_full_path(&r)) + "|" + r.name + "|" +
                               std::to_string(file_length(&r)) + "|" + std::to_string(r.flags);
            char archive[DIR_PATH_BUF];
            std::string member;
            if (file_arc_index(&r) != FILE_NO_ARCHIVE && member_source(r, archive, &member) == 0)
                line += "|" + std::string(archive) + "|" + member;
            out.push_back(line);
        }
        out.push_back("dirs " + std::to_string(dir_count));
        out.push_back(scan_left_out_text());
        return out;
    }

    std::vector<std::string> scan_with(int limit) {
        list_runs_set_limit(limit);
        scan_selected();
        EXPECT_EQ(list_runs_active(), 0);
        EXPECT_TRUE(no_listing_files());
        return file_list();
    }

    bool no_listing_files() {
        std::string work;
        if (dos_host_path(work_dir_1, &work) != 0) return false;
        return fs::is_empty(work);
    }

    // A list program that runs tar, first sleeping for archives named *slow* and failing
    // for those named *fail* (or sleeping for long for *hang*).
    void use_lister() {
        const std::string lister = root_ + "/lister";
        std::ofstream(lister) << "#!/bin/sh\n"
                                 "case \"$2\" in\n"
                                 "*slow*) sleep 0.6 ;;\n"
                                 "*hang*) sleep 30 ;;\n"
                                 "*bad*) tar \"$1\" \"$2\"; echo '-rw-r--r-- me/me -5 "
                                 "2026-12-24 06:00 ./neg.txt'; exit 0 ;;\n"
                                 "*drip*) tar \"$1\" \"$2\" | while read -r l; do\n"
                                 "          echo \"$l\"; sleep 0.5; done; exit 0 ;;\n"
                                 "*fail*) echo no such archive; exit 2 ;;\n"
                                 "esac\n"
                                 "exec tar \"$1\" \"$2\"\n";
        chmod(lister.c_str(), 0755);
        std::string dos;
        ASSERT_EQ(dos_path_from_host(lister.c_str(), &dos), 0);
        std::strcpy(settings().archive_laws[0].list_program, dos.c_str());
    }
};

double seconds_of(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ListingRuns, SideBySideListingsGiveTheListOfOneAtATime) {
    const std::vector<std::string> one = scan_with(1);
    ASSERT_GT(one.size(), 20u);
    for (int limit : {2, 4}) EXPECT_EQ(scan_with(limit), one) << limit;
}

// Slow and failing list programs hold up nothing but their own archive's place in the list.
TEST_F(ListingRuns, ASlowOrFailingListingNeitherBlocksNorReordersTheOthers) {
    use_lister();
    for (const char* slow : {"slow1.x", "slow2.x", "sub/slow3.x", "sub/slow4.x"})
        fs::copy_file(host_path('D', "one.x"), host_path('D', slow));
    fs::copy_file(host_path('D', "two.x"), host_path('D', "fail.x"));
    std::vector<std::string> one, four;
    const double sequential = seconds_of([&] { one = scan_with(1); });
    const double side_by_side = seconds_of([&] { four = scan_with(4); });
    EXPECT_EQ(four, one);
    EXPECT_GE(sequential, 2.4);
    EXPECT_LT(side_by_side, sequential - 1.0);
    // The failing archive is an ordinary file.
    const auto fail = std::find_if(one.begin(), one.end(), [](const std::string& line) {
        return line.rfind("D:\\FAIL.X|FAIL.X|", 0) == 0;
    });
    EXPECT_NE(fail, one.end());
}

// Esc while listings hang stops them all: the scan ends at once and leaves no file behind.
TEST_F(ListingRuns, EscStopsEveryListingThatRuns) {
    use_lister();
    for (const char* hang : {"hang1.x", "hang2.x", "hang3.x"})
        fs::copy_file(host_path('D', "one.x"), host_path('D', hang));
    static int polls = 0;
    static const Reporter esc_at_poll = reporter_with({
        .progress_poll =
            [] {
                if (++polls == 40) abort_requested = 1;
                return 0;
            },
    });
    report_install(&esc_at_poll);
    polls = 0;
    list_runs_set_limit(4);
    bool aborted = false;
    const double took = seconds_of([&] { aborted = scan_selected(); });
    report_install(nullptr);
    EXPECT_TRUE(aborted);
    EXPECT_GE(polls, 40);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(list_runs_active(), 0);
    EXPECT_TRUE(no_listing_files());
}

// A list program that shows no progress for the stall time is ended with its children,
// one at a time or side by side: its archive stays a file, and the left-out line names it.
TEST_F(ListingRuns, AListerThatHangsIsEndedAndCounted) {
    use_lister();
    for (const char* hang : {"hang1.x", "sub/hang2.x"})
        fs::copy_file(host_path('D', "one.x"), host_path('D', hang));
    settings().stall_seconds = 1;
    for (int limit : {1, 4}) {
        SCOPED_TRACE(limit);
        const std::vector<std::string> list = scan_with(limit);
        EXPECT_EQ(scan_left_out().stalled, 2u);
        EXPECT_NE(list.back().find("2 archives stalled"), std::string::npos) << list.back();
        EXPECT_NE(std::find_if(list.begin(), list.end(),
                               [](const std::string& line) {
                                   return line.rfind("D:\\HANG1.X|HANG1.X|", 0) == 0;
                               }),
                  list.end());
    }
}

// A listing that keeps printing, however slowly, is never cut: every member is listed.
TEST_F(ListingRuns, AListingThatKeepsPrintingIsNeverCut) {
    use_lister();
    fs::copy_file(host_path('D', "one.x"), host_path('D', "drip.x"));
    settings().stall_seconds = 1;
    for (int limit : {1, 4}) {
        SCOPED_TRACE(limit);
        const std::vector<std::string> list = scan_with(limit);
        EXPECT_EQ(scan_left_out().stalled, 0u);
        const auto members = std::count_if(list.begin(), list.end(), [](const std::string& l) {
            return l.find("|D:\\DRIP.X\\|") != std::string::npos;
        });
        EXPECT_EQ(members, 3);
    }
}

// A listing line that names no member ZEP can take is counted, not dropped.
TEST_F(ListingRuns, AMemberLineThatCannotBeReadIsCounted) {
    use_lister();
    fs::copy_file(host_path('D', "one.x"), host_path('D', "bad.x"));
    const std::vector<std::string> list = scan_with(1);
    EXPECT_EQ(scan_left_out().bad_listings, 1u);
    EXPECT_NE(list.back().find("1 unreadable in listings"), std::string::npos) << list.back();
}

}  // namespace
