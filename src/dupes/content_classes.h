// The classes of equal contents within runs of files of one length, found in time linear in
// the files of a run.
//
// Contract:
// - A batch holds consecutive runs of the length-ordered index; each run lists its files in
//   index order. content_classify reads the files (sizes first, then the head and tail
//   blocks, then a hash of the whole contents, then a byte compare of every class member
//   against the class's first file) and gives each file its class: the index position of
//   the first file of its class, or NO_CLASS when no other file of the run has its contents.
//   A file that cannot be opened or read is in no class.
// - A fingerprint only ever proves that two files differ: every class of two or more files
//   has been confirmed byte by byte (or, for files of at most 15 bytes, by the bytes
//   themselves). A run of two files is compared directly, each file read once. Names of one
//   file (the same device and inode, ContentFile::ino) are read once, under the first of
//   them, and share its class; with no other file of their contents they are a class of
//   their own.
// - Files of length 0 are equal without being opened.
// - the key hook (tests, content_set_key_hook) sees every key before it is used and may change it,
// e.g. to
//   make unequal files collide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/reader.h"
#include "dos/bulk_read.h"
#include "dupes/grouping.h"
#include "vm/vm.h"

inline constexpr uint32_t NO_CLASS = 0xFFFFFFFF;

inline constexpr uint32_t NO_PATH = 0xFFFFFFFF;

struct ContentFile {
    uint32_t position;  // in file_index
    VmHandle handle;
    uint32_t path;  // offset of its host path in ContentBatch::paths; NO_PATH when none
    uint32_t cls;   // result: position of its class's first file, or NO_CLASS
    int8_t drive;
    bool unreadable;
    MemberSkip skip;  // an archive member without a copy, for a reason of its own
    bool guessed;     // path is the directory and the DOS name: the host name may differ
    DosKeyKind key_kind;
    uint64_t key[2];
    uint32_t bytes;  // its member's bytes in ContentBatch::copies (read in-process), or NO_PATH
    // The file's identity when another name of it may share the run (a link count above one,
    // or a file bound onto another name); ino 0 otherwise. Names of one file are one class
    // without a read.
    uint64_t dev;
    uint64_t ino;
};

struct ContentRun {
    uint64_t length;
    uint32_t first;  // its files are files[first .. first + count)
    uint32_t count;
};

// An archive member's extracted copy (a DOS path) and the numbered directory of its own
// it was extracted into; both go once the batch is done with the copy. Or, for a member
// its archive's law reads in-process, its bytes in memory: asked for (archive, member,
// length) when its run is taken, read with the others of its archive in one walk
// (content_read_members), given back with the batch.
struct ContentCopy {
    std::string dir;
    std::string path;
    bool in_memory = false;
    std::string archive;
    std::string member;
    uint64_t length = 0;
    int16_t read = -1;  // the reader's result; -1 not read yet
    ReaderBytes bytes;
};

struct ContentBatch {
    std::vector<ContentFile> files;
    std::vector<ContentRun> runs;
    std::vector<char> paths;          // zero-terminated host paths
    std::vector<ContentCopy> copies;  // extracted copies, removed when done
    uint64_t bytes_read = 0;
    // The first reads, begun by content_begin.
    std::vector<std::vector<uint32_t>> pairs, printed;
    std::vector<DosBulkJob> first_jobs;
    // Other names of a file read under its first name: (name, first name), files indices.
    std::vector<std::pair<uint32_t, uint32_t>> twins;
    void clear() {
        twins.clear();
        files.clear();
        runs.clear();
        paths.clear();
        bytes_read = 0;
        pairs.clear();
        printed.clear();
        first_jobs.clear();
    }
    const char* path_of(const ContentFile& f) const { return paths.data() + f.path; }
};

// Members of archives read in-process that later batches of a pass will want: read along
// when their archive is walked for a batch, so that an archive is walked about once a pass
// (a solid 7z archive or a .tar.gz must be read from its start to reach a member), and held
// in memory up to limit bytes until their batch takes them.
struct ContentMemberCache {
    // By archive: the members still to come, real name and listed length.
    std::unordered_map<std::string, std::vector<std::pair<std::string, uint64_t>>> later;
    // Read along and not taken yet, by archive and member ("archive\0member").
    std::unordered_map<std::string, ReaderBytes> held;
    uint64_t held_bytes = 0;
    uint64_t limit = 512ull * 1024 * 1024;
};

// Reads the in-memory copies of the batch not read yet, each archive in one walk (taking
// what the cache holds, and reading along what it names), the archives side by side
// (reader_read_side_by_side); poll (the pass's Esc) is called while they are read. A file
// whose member could not be read whole loses its path (NO_PATH), with MemberSkip::not_whole
// when its bytes were not as long as its listing said.
void content_read_members(ContentBatch* batch, ContentMemberCache* cache = nullptr,
                          bool (*poll)() = nullptr);
// The side of a job that file f is: its host path, or its member's bytes.
void content_job_side(const ContentBatch& batch, const ContentFile& f, const char** path,
                      const unsigned char** data, uint64_t* size);

void content_classify(ContentBatch* batch);
// The same in two halves: content_begin starts the first reads on the reader threads and
// returns; until content_finish the caller may prepare another batch (but starts no other
// bulk read and leaves this batch alone).
void content_begin(ContentBatch* batch);
void content_finish(ContentBatch* batch);

// The key hook (tests; nullptr: none), and its call on a file's key just read.
void content_set_key_hook(void (*hook)(ContentFile* file));
void content_hook_key(ContentFile* file);
void content_classes_reset();  // no key hook

// Runs the jobs and counts the bytes they read into the batch.
void content_run_jobs(ContentBatch* batch, std::vector<DosBulkJob>* jobs);
