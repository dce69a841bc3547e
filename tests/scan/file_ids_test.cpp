// The host identity kept for every recorded file stays with its record through the sorts
// of every grouping mode, which move record contents between handles.
#include "scan/file_ids.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "dupes/dupes_fixture.h"

namespace {

class FileIds : public DupesTest {};

TEST_F(FileIds, EveryRecordKeepsTheIdentityOfItsFileThroughTheSorts) {
    // Names and lengths in an order the sorts must change; short runs make several.
    const char* names[] = {"Z.TXT", "M.TXT", "A.TXT", "Q.TXT", "B.TXT", "K.TXT", "C.TXT"};
    int n = 0;
    for (const char* dir : {"P", "Q", "R"}) {
        for (const char* name : names) {
            write_file('C', std::string(dir) + "/" + name, std::string(size_t(10 - n % 7), 'x'));
            n++;
        }
    }
    sort_set_run_length(4);
    for (const ScanMode mode : {SCAN_NAME, SCAN_LENGTH, SCAN_ALIAS}) {
        SCOPED_TRACE(int(mode));
        scan();
        group(mode);
        ASSERT_GT(sort_figures().exchanges, 0u);
        ASSERT_EQ(file_count, uint32_t(n));
        for (uint32_t k = 0; k < file_count; ++k) {
            const VmHandle h = file_index_at(k);
            const FileRecord r = file_record_copy(h);
            std::string host;
            ASSERT_EQ(dos_host_path(record_full_path(&r), &host), 0);
            struct stat st;
            ASSERT_EQ(lstat(host.c_str(), &st), 0) << host;
            DosFileId id;
            ASSERT_TRUE(file_id_of(h, &id)) << host;
            EXPECT_EQ(id, (DosFileId{uint64_t(st.st_dev), uint64_t(st.st_ino),
                                     int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec}))
                << host;
        }
    }
}

}  // namespace
