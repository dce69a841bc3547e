// The file list records: handles after a clear, page layout, paths from the DirRecord chain.
#include "scan/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "scan/scan.h"
#include "support/engine_fixture.h"

namespace {

// The entry is zeroed first, so fields a test does not set, such as time, date and size_high, are
// 0.
DosDta found_entry(const char* name, uint32_t size) {
    DosDta d{};
    d.attribute = DOS_ATTR_ARCHIVE;
    d.size = size;
    std::strncpy(d.name, name, 12);
    return d;
}

// The index holds one 4-byte handle per file, so entry k starts at byte 4 * k.
VmHandle index_entry(uint32_t k) {
    return *static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
}

// This gives the pointer from vm_fetch, not a copy, so the tests read the record before they fetch
// anything else.
FileRecord* file_record(VmHandle h) {
    return static_cast<FileRecord*>(vm_fetch(file_store, h));
}

class Records : public EngineTest {};

TEST_F(Records, ClearLeavesSentinelAndFillerSoFirstHandlesAre17And10) {
    // One directory and one file are recorded first, so that the zero counts below can only come
    // from the clear.
    VmHandle root = record_dir(0, "C:");
    DosDta e = found_entry("A.TXT", 5);
    record_file(root, &e);
    // Set to 0 so that the 1 expected below proves that file_list_clear sets it.
    rescan_needed = 0;

    file_list_clear();
    EXPECT_EQ(file_count, 0u);
    EXPECT_EQ(dir_count, 0u);
    EXPECT_EQ(rescan_needed, 1);
    EXPECT_EQ(vm_alloc_pointer(dir_store), 17u);
    EXPECT_EQ(vm_alloc_pointer(file_store), 10u);
    EXPECT_EQ(vm_alloc_pointer(file_index), 0u);

    // Handle 0 has to stay unused by real directories, since it is passed as the parent of a root.
    // The new handles equal the allocation pointers checked just above.
    EXPECT_EQ(record_dir(0, "C:"), 17u);
    record_file(17, &e);
    EXPECT_EQ(index_entry(0), 10u);
    EXPECT_EQ(file_count, 1u);
    EXPECT_EQ(dir_count, 1u);
}

TEST_F(Records, FileRecordsFillPagesOf146AndThe146thStartsPageTwo) {
    VmHandle root = record_dir(0, "C:");
    for (int i = 0; i < 147; i++) {
        char name[13];
        std::snprintf(name, sizeof name, "F%d.DAT", i);
        DosDta e = found_entry(name, uint32_t(i));
        record_file(root, &e);
    }
    // A record does not straddle two pages. With 10 bytes in front, 145 records of 28 bytes end at
    // 10 + 145 * 28 = 4070, and the 26 bytes left are too few for another, so the next one moves
    // to 4096.
    EXPECT_EQ(index_entry(0), 10u);
    EXPECT_EQ(index_entry(144), 10u + 144 * 28);  // the last record of the first page
    EXPECT_EQ(index_entry(145), 4096u);           // 10 + 146 * 28 > 4096
    EXPECT_EQ(index_entry(146), 4096u + 28);
    FileRecord* r = file_record(index_entry(145));
    EXPECT_STREQ(r->name, "F145.DAT");
    EXPECT_EQ(uint32_t(r->size), 145u);
    EXPECT_EQ(VmHandle(r->directory), root);
}

TEST_F(Records, RecordFileCopiesTheEntryAndSetsFlags) {
    VmHandle root = record_dir(0, "D:");
    DosDta e = found_entry("SETUP.EXE", 0x12345678);
    e.attribute = DOS_ATTR_HIDDEN | DOS_ATTR_READONLY;
    e.time = 0x7BCD;
    e.date = 0x5A21;
    e.size_high = 0x03;
    active_drive = 3;
    record_file(root, &e);

    FileRecord* r = file_record(index_entry(0));
    // The record begins with the same 22 bytes that the entry holds from its attribute on, so the
    // two layouts must stay in step.
    EXPECT_EQ(std::memcmp(r, &e.attribute, 22), 0);
    EXPECT_EQ(VmHandle(r->directory), root);
    // Drives are numbered from A as 0, so 3 agrees with the D: root.
    EXPECT_EQ(file_drive(r), 3);
    EXPECT_EQ(file_arc_index(r), FILE_NO_ARCHIVE);
    EXPECT_EQ(r->flags & (FILE_TAGGED | FILE_ARC_SUBDIR | FILE_MATCHED), 0);
    // The part of the length above 32 bits is kept in the top bits of flags; file_length joins it
    // to size, here 3 * 2^32 + 0x12345678.
    EXPECT_EQ(r->flags >> FILE_SIZE_HIGH_SHIFT, 3);
    EXPECT_EQ(file_length(r), 0x312345678ull);
}

TEST_F(Records, DirPathOfRootsSentinelAndNestedDirectories) {
    char buffer[DIR_PATH_BUF];
    VmHandle e_root = record_dir(0, "E:");
    dir_path(buffer, e_root);
    EXPECT_STREQ(buffer, "E:\\");
    // Handle 0 ends the chain and yields an empty path, without even a backslash.
    dir_path(buffer, 0);
    EXPECT_STREQ(buffer, "");

    VmHandle dos = record_dir(e_root, "DOS");
    VmHandle sub = record_dir(dos, "SUB.DIR");
    dir_path(buffer, sub);
    EXPECT_STREQ(buffer, "E:\\DOS\\SUB.DIR\\");
}

TEST_F(Records, DirPathSurvivesEvictedPages) {
    // Far more DirRecords than the 5 cached pages of 60 hold: the chain's pages are
    // evicted between the walk up and the names written down.
    char buffer[DIR_PATH_BUF];
    VmHandle parent = record_dir(0, "C:");
    VmHandle chain[6] = {parent};
    for (int level = 1; level < 6; level++) {
        // The fillers are siblings that are not on the chain. They put 401 records between one
        // level and the next, more than the 300 that 5 pages of 60 hold, so neighbouring levels
        // cannot be cached together by chance.
        for (int filler = 0; filler < 400; filler++) (void)record_dir(parent, "FILLER");
        char name[13];
        std::snprintf(name, sizeof name, "LEVEL%d", level);
        parent = chain[level] = record_dir(parent, name);
    }
    dir_path(buffer, chain[5]);
    EXPECT_STREQ(buffer, "C:\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\LEVEL5\\");
}

TEST_F(Records, RecordPathOfPlainArchiveAndArchiveSubdirectoryFiles) {
    VmHandle root = record_dir(0, "C:");
    VmHandle dos = record_dir(root, "DOS");
    // An archive is entered as a directory record under its folder, so its members reach their
    // path through the same parent chain as plain files.
    VmHandle arc = record_dir(dos, "ARC.ZIP");
    VmHandle inner = record_dir(arc, "SUB");

    FileRecord plain{};
    plain.directory = dos;
    plain.flags = uint16_t(FILE_NO_ARCHIVE << FILE_ARC_SHIFT);
    std::strcpy(plain.name, "EDIT.COM");
    EXPECT_STREQ(record_path(&plain), "C:\\DOS\\");
    EXPECT_STREQ(record_full_path(&plain), "C:\\DOS\\EDIT.COM");

    FileRecord member = plain;  // directly inside an archive of law 3
    member.directory = arc;
    member.flags = uint16_t(3 << FILE_ARC_SHIFT);
    EXPECT_EQ(file_arc_index(&member), 3);
    EXPECT_STREQ(record_path(&member), "C:\\DOS\\ARC.ZIP\\");

    FileRecord nested = member;  // in a directory inside the archive
    nested.directory = inner;
    // The OR keeps law 3 in the archive bits. The added flag changes the form of the path: the
    // archive's own path, then " -> " and the inner directory, with no closing backslash.
    nested.flags |= FILE_ARC_SUBDIR;
    EXPECT_STREQ(record_path(&nested), "C:\\DOS\\ARC.ZIP\\ -> SUB");
}

TEST_F(Records, NameFieldsWithoutTheirZeroAreCut) {
    VmHandle root = record_dir(0, "C:");
    FileRecord r{};
    r.directory = root;
    // The whole field is overwritten, including the place of the zero, so the path must stop by
    // itself after 12 characters, the length of a full 8.3 name.
    std::memset(r.name, 'X', sizeof r.name);  // no terminating zero
    EXPECT_STREQ(record_full_path(&r), "C:\\XXXXXXXXXXXX");
}

}  // namespace
