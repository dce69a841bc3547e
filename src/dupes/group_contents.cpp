// Alias mode: the classes of equal contents within each run of files of one length along
// the length-ordered index, emitted in the order of each class's first file with its
// members in index order (the list a byte-by-byte walk of every pair gives), found in time
// linear in the files of a run.
//
// The index is taken in batches of whole runs; content_classify reads a batch's files on
// several threads. A run too long for a batch is read in chunks and its classes collected
// in a table of bounded size (split by key into more rounds when it would grow too big).
//
// An archive member whose law reads in-process is read into memory, with the other members
// of its archive in the batch (or chunk) in one walk over the archive, and given back with
// the batch. Any other member (and one too long for memory) is read through a copy
// extracted into a numbered directory of its own in work_dir_2 (members of one name never
// meet), made when its run is taken and removed with its directory once its batch (or its
// chunk of a long run) is classified.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/law_programs.h"
#include "archive/reader.h"
#include "base/formats.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dos/bulk_read.h"
#include "dupes/class_members.h"
#include "dupes/content_classes.h"
#include "dupes/duplist.h"
#include "dupes/folder_paths.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"
#include "scan/file_ids.h"
#include "scan/host_names.h"
#include "scan/members.h"
#include "scan/records.h"
#include "scan/scan.h"

int16_t compare_status = 0;

namespace {

// The module's state: the content pass's sizes; content_reset assigns a fresh one.
struct ContentState {
    uint32_t batch_files = CONTENT_BATCH_FILES;
    uint32_t run_limit = CONTENT_RUN_LIMIT;
    uint32_t table_limit = CONTENT_TABLE_LIMIT;
    uint32_t member_copies = CONTENT_MEMBER_COPIES;
};
ContentState state;

inline constexpr uint32_t FIRST_BLOCK = 512;
inline constexpr uint32_t BLOCK = 16384;
constexpr uint64_t PROGRESS_BYTES = 64 * 1024;          // bytes of a progress unit
constexpr uint64_t BATCH_BYTES = 256ull * 1024 * 1024;  // file bytes of one batch at most
constexpr size_t DIR_MEMORY = 4096;                     // host directories remembered
// Members read in-process are held in memory up to this length; longer ones get a copy.
constexpr uint64_t MEMBER_MEMORY_MAX = 64ull * 1024 * 1024;

void progress_add(uint64_t units) {
    const uint64_t sum = uint64_t(progress_done) + units;
    progress_done = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

// Removes an extracted copy (made writable first) and its directory with anything else
// in it.
void discard_copy(const ContentCopy& c) {
    remove_temp_file(c.path.c_str());
    if (!c.dir.empty()) (void)dos_remove_tree(c.dir.c_str());
}

// Copies a chunk may extract of a run of the given length: the member copies setting, fewer
// for long files, two at least.
uint32_t member_room(uint64_t length) {
    const uint64_t by_bytes = length == 0 ? UINT64_MAX : CONTENT_MEMBER_BYTES / length;
    return uint32_t(std::max<uint64_t>(2, std::min<uint64_t>(state.member_copies, by_bytes)));
}

bool is_member(const FileRecord& rec) {
    return file_arc_index(&rec) != FILE_NO_ARCHIVE;
}

struct Entry {
    VmHandle handle;
    int drive;
};

// Adds an equal file (and, for a new group, its class's first file) to the list.
void add_equal(bool* group_open, const Entry& head, const Entry& file, uint64_t length) {
    if (dup_entry_count >= duplist_entry_limit()) {
        duplist_count_dropped(*group_open ? 1 : 2);  // the first file too, when its group is new
        *group_open = true;
        return;
    }
    if (!*group_open) {
        if (dup_entry_count != 0) duplist_append(0);
        duplist_count_file(length, head.drive);
        duplist_append(head.handle);
        *group_open = true;
    }
    duplist_count_file(length, file.drive);
    duplist_append(file.handle);
    duplist_show_counts();
}

bool starts_length(uint32_t position) {
    return (length_index_starts()[position / 64] >> (position % 64) & 1) != 0;
}

struct Pass {
    uint32_t files = 0;
    bool starts = false;  // length_index_starts describes the index
    uint32_t next = 0;    // first index position not yet taken
    ContentBatch batch;
    std::vector<FileRecord> records;                 // of the batch's files
    FolderPaths folders;                             // host directories of DirRecords
    std::unordered_map<VmHandle, std::string> dirs;  // those resolved without kept names
    bool full = false;                               // the list reached its limit
    uint32_t copy_dir = 0;                           // number of the last copy's directory
    ContentMemberCache cache;                        // members read along with others
};

// A directory of its own in work_dir_2 for the next extracted copy, so that members of one
// name never meet: "<work_dir_2>\<number>". False when none could be made.
bool make_copy_dir(Pass* p, std::string* dir) {
    const size_t length = std::strlen(work_dir_2);
    if (length == 0) return false;
    const char* sep = work_dir_2[length - 1] == '\\' ? "" : "\\";
    for (int attempt = 0; attempt < 16; attempt++) {
        p->copy_dir = p->copy_dir % 99999999u + 1;
        const std::string name = work_dir_2 + std::string(sep) + std::to_string(p->copy_dir);
        if (name.size() <= size_t(MAX_PATH_LEN) && dos_mkdir(name.c_str()) == 0) {
            *dir = name;
            return true;
        }
    }
    return false;
}

// The host path of file f (its record is rec, its handle handle) for reading, into the
// batch's paths; NO_PATH when it has none (f->refused tells a member whose name was
// refused).
// A member its law reads in-process, asked for in memory: f's bytes once the batch's
// members are read (content_read_members). False when the member is not known.
bool add_member_bytes_to(ContentBatch* batch, const FileRecord& rec, ContentFile* f) {
    char archive[DIR_PATH_BUF];
    std::string member;
    bool folder = false;
    if (member_source(rec, archive, &member, &folder) != 0) return false;
    if (folder) {
        f->skip = MemberSkip::also_folder;
        return false;
    }
    ContentCopy c;
    c.in_memory = true;
    c.archive = archive;
    c.member = std::move(member);
    c.length = file_length(&rec);
    f->bytes = uint32_t(batch->copies.size());
    batch->copies.push_back(std::move(c));
    return true;
}

bool reads_in_memory(const FileRecord& rec) {
    return is_member(rec) && law_reads_in_process(file_arc_index(&rec)) &&
           file_length(&rec) <= MEMBER_MEMORY_MAX;
}

uint32_t add_path(Pass* p, VmHandle handle, const FileRecord& rec, ContentFile* f) {
    std::string host;
    bool ok = false;
    if (reads_in_memory(rec)) {
        if (abort_requested || !add_member_bytes_to(&p->batch, rec, f)) return NO_PATH;
        ok = true;  // an empty path: the bytes stand for the file
    } else if (is_member(rec)) {
        // Extracted into a directory of its own; once Esc was pressed, nothing more is.
        ContentCopy c;
        if (abort_requested || !make_copy_dir(p, &c.dir)) return NO_PATH;
        char copy[COMPARE_PATH_BUF];
        (void)prepare_compare_path(&rec, c.dir.c_str(), copy, &f->skip);
        c.path = copy;
        p->batch.copies.push_back(std::move(c));
        ok = f->skip == MemberSkip::none && copy[0] != '\0' && dos_host_path(copy, &host) == 0;
        dupes_poll(DupesPhase::COMPARE);
    } else {
        const VmHandle directory = rec.directory;  // out of the packed record
        // The host names the scan kept; a directory read without them is resolved.
        const FolderPaths::Path kept = p->folders.host_path(directory);
        if (kept.known) {
            host = kept.text;
        } else {
            auto it = p->dirs.find(directory);
            if (it == p->dirs.end()) {
                if (p->dirs.size() >= DIR_MEMORY) p->dirs.clear();
                std::string host_dir;
                char dir[DIR_PATH_BUF + 2];
                dir_path(dir, directory);
                std::strcat(dir, ".");
                if (dos_host_path(dir, &host_dir) != 0) host_dir.clear();
                it = p->dirs.emplace(directory, host_dir).first;
            }
            host = it->second;
        }
        ok = !host.empty();
        if (ok) {
            if (host.back() != '/') host += '/';
            std::string name;
            if (record_host_name(handle, rec, &name)) {
                host += name;
            } else {
                // Without the kept name: the DOS name is the host name unless the host name
                // is no upper-case 8.3 name; a path that turns out missing is looked up in
                // the directory's listing then.
                host.append(rec.name, strnlen(rec.name, sizeof rec.name));
                f->guessed = true;
            }
        }
    }
    if (!ok) return NO_PATH;
    const uint32_t at = uint32_t(p->batch.paths.size());
    p->batch.paths.insert(p->batch.paths.end(), host.begin(), host.end());
    p->batch.paths.push_back('\0');
    return at;
}

void discard_copies(ContentBatch* b) {
    for (const ContentCopy& c : b->copies) discard_copy(c);
    b->copies.clear();
}

ContentFile file_of(uint32_t position, VmHandle handle, const FileRecord& rec) {
    ContentFile f{};
    f.position = position;
    f.handle = handle;
    f.path = NO_PATH;
    f.bytes = NO_PATH;
    f.cls = NO_CLASS;
    f.drive = int8_t(file_drive(&rec));
    // Another name of the same file may share the run only when the file has more than one
    // name, or a mount bound it onto another: most files need no look-up here.
    if (!is_member(rec)) {
        const FileIdFacts facts = file_id_facts(handle);
        if (facts.id.known() && (facts.links > 1 || scan_saw_file_mounts())) {
            f.dev = facts.id.dev;
            f.ino = facts.id.ino;
        }
    }
    return f;
}

// The next nonzero index position from pos (files when there is none).
uint32_t skip_empty(uint32_t pos, uint32_t files) {
    while (pos < files && file_index_at(pos) == 0) pos++;
    return pos;
}

// Counts a file the pass compared with nothing, under its reason.
void count_skipped(const ContentFile& f) {
    switch (f.skip) {
        case MemberSkip::refused:
            duplist_count_refused(1);
            break;
        case MemberSkip::not_whole:
            duplist_count_not_whole(1);
            break;
        case MemberSkip::also_folder:
            duplist_count_also_folder(1);
            break;
        case MemberSkip::none:
            duplist_count_unreadable(1);
            break;
    }
}

// Emits the classes of a run: files with a class, ordered by (class, position), so that
// classes follow their first files and each lists its first file, then the others.
void emit_run(Pass* p, const ContentBatch& batch, const ContentRun& run) {
    std::vector<uint32_t> members;
    for (uint32_t i = run.first; i < run.first + run.count; i++) {
        if (batch.files[i].cls != NO_CLASS) members.push_back(i);
        if (batch.files[i].skip != MemberSkip::none || batch.files[i].unreadable) {
            count_skipped(batch.files[i]);
        }
    }
    const std::vector<ContentFile>& f = batch.files;
    std::sort(members.begin(), members.end(), [&](uint32_t a, uint32_t b) {
        if (f[a].cls != f[b].cls) return f[a].cls < f[b].cls;
        return f[a].position < f[b].position;
    });
    for (size_t at = 0; at < members.size();) {
        size_t end = at + 1;
        while (end < members.size() && f[members[end]].cls == f[members[at]].cls) end++;
        if (end - at >= 2) {
            const ContentFile& head = f[members[at]];
            bool open = false;
            for (size_t k = at + 1; k < end; k++) {
                const ContentFile& m = f[members[k]];
                add_equal(&open, Entry{head.handle, head.drive}, Entry{m.handle, m.drive},
                          run.length);
            }
        }
        at = end;
    }
    if (dup_entry_count >= duplist_entry_limit()) p->full = true;
}

// The progress bar and Esc while the readers work; true once the user pressed Esc.
bool poll_while_reading() {
    (void)progress_poll();
    return abort_requested != 0;
}

// Files of the batch's runs from `from` on: once the list is full they are not compared,
// and count as left out past the list's limit.
void drop_runs(const ContentBatch& b, size_t from) {
    for (size_t r = from; r < b.runs.size(); r++) duplist_count_dropped(b.runs[r].count);
}

// The same for the index from `position` on: every file that shares its length with
// another.
void drop_index_from(uint32_t position, uint32_t files) {
    uint64_t length = 0;
    uint32_t run = 0;
    for (uint32_t i = position; i < files; i++) {
        const VmHandle h = file_index_at(i);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        if (run != 0 && file_length(&r) == length) {
            run++;
            continue;
        }
        if (run >= 2) duplist_count_dropped(run);
        length = file_length(&r);
        run = 1;
    }
    if (run >= 2) duplist_count_dropped(run);
}

// Emits the runs of a classified batch and empties it.
void emit_batch(Pass* p, ContentBatch* b) {
    discard_copies(b);
    for (size_t r = 0; r < b->runs.size(); r++) {
        const ContentRun& run = b->runs[r];
        emit_run(p, *b, run);
        progress_add(content_units(run.count, run.length));
        if (p->full) {
            drop_runs(*b, r + 1);
            break;
        }
    }
    b->clear();
}

// ---------------------------------------------------------------------------------------
// A run too long for a batch.

struct Key {
    uint64_t a, b;
    bool operator==(const Key& o) const { return a == o.a && b == o.b; }
};
struct KeyHash {
    size_t operator()(const Key& k) const { return size_t(k.a ^ (k.b * 0x9E3779B97F4A7C15ull)); }
};

struct LongClass {
    uint32_t position;  // of its first file
    Entry first;
    std::string path;  // host path of its first file
    uint32_t next_same_key;
    uint32_t size;  // files in the class; those of classes of two or more are class_members
};

// Copies of class first files made again for the compares of one chunk of a long run (the
// members' copies of the chunk that opened them are gone): at most member_room at once.
struct FirstCopies {
    std::unordered_map<uint32_t, std::string> host;  // class -> host path of its copy
    std::unordered_map<uint32_t, size_t> in_memory;  // class -> its bytes in reads.copies
    std::vector<ContentCopy> copies;
    ContentBatch reads;  // members read in-process, one at a time
    FirstCopies() = default;
    FirstCopies(const FirstCopies&) = delete;
    FirstCopies& operator=(const FirstCopies&) = delete;
    ~FirstCopies() { clear(); }
    void clear() {
        for (const ContentCopy& c : copies) discard_copy(c);
        copies.clear();
        host.clear();
        in_memory.clear();
        reads.copies.clear();
    }
};

// One round of a long run over one share of the key space: the table of classes found so
// far and the copies of class first files made for the compares.
struct LongRound {
    Pass* p;
    uint64_t length;
    uint32_t share;
    uint32_t shares;
    uint32_t files_in_run;
    uint32_t room;       // members a class keeps
    DosBulkKind kind;    // how a file is keyed
    uint32_t copy_room;  // copies a chunk may extract
    // A deque: the compares hold pointers to class paths while new classes are added.
    std::deque<LongClass> classes;
    std::unordered_map<Key, uint32_t, KeyHash> by_key;  // key -> its first class
    FirstCopies firsts;
};

// One chunk of the run's files in p->batch, and what keying and comparing found for each.
struct LongChunk {
    std::vector<uint32_t> copy_of;        // per file: its copy in b.copies, or NO_CLASS
    std::vector<uint32_t> member_opened;  // classes a member of this chunk opened
    std::unordered_map<uint32_t, uint32_t> opened_file;  // such a class -> its file here
    std::vector<uint32_t> tried;     // class each file was compared with, or NO_CLASS
    std::vector<bool> usable;        // keyed, and its key is of this share
    std::vector<bool> equal;         // equal to the class it was compared with
    std::vector<DosBulkJob> checks;  // compares gathered, not yet run
    std::vector<uint32_t> checked;   // the file of each of them
};

// Whether the table may take another class.
bool may_open(const LongRound& r) {
    return r.classes.size() < state.table_limit || r.shares >= r.files_in_run;
}

// Opens a class whose first file is file i of the chunk.
void open_class(LongRound* r, LongChunk* c, size_t i) {
    const ContentBatch& b = r->p->batch;
    const ContentFile& f = b.files[i];
    if (c->copy_of[i] != NO_CLASS || f.bytes != NO_PATH) {
        c->opened_file.emplace(uint32_t(r->classes.size()), uint32_t(i));
        c->member_opened.push_back(uint32_t(r->classes.size()));
    }
    r->classes.push_back(
        LongClass{f.position, Entry{f.handle, f.drive}, b.path_of(f), NO_CLASS, 1});
}

// Whether the path of class c's first file needs a copy made again: its first file is a
// member of an earlier chunk.
bool needs_copy(const LongRound& r, const LongChunk& chunk, uint32_t c) {
    return r.classes[c].path.empty() && chunk.opened_file.count(c) == 0 &&
           r.firsts.host.count(c) == 0 && r.firsts.in_memory.count(c) == 0;
}

// The copies of class first files made again, on disk or in memory, fill their room.
bool firsts_full(const LongRound& r) {
    return r.firsts.copies.size() + r.firsts.reads.files.size() >= r.copy_room;
}

// Class c's first file as a side of a compare of chunk's files: its path, or its bytes; a
// member of an earlier chunk is read (or extracted) again.
void class_side(LongRound* r, const LongChunk& chunk, uint32_t c, const char** path,
                const unsigned char** data, uint64_t* size) {
    *data = nullptr;
    *size = 0;
    const auto opened = chunk.opened_file.find(c);
    if (opened != chunk.opened_file.end()) {
        const ContentBatch& b = r->p->batch;
        content_job_side(b, b.files[opened->second], path, data, size);
        return;
    }
    if (!r->classes[c].path.empty()) {
        *path = r->classes[c].path.c_str();
        return;
    }
    FirstCopies& firsts = r->firsts;
    auto mem = firsts.in_memory.find(c);
    if (mem != firsts.in_memory.end()) {
        content_job_side(firsts.reads, firsts.reads.files[mem->second], path, data, size);
        return;
    }
    auto it = firsts.host.find(c);
    if (it != firsts.host.end()) {
        *path = it->second.c_str();
        return;
    }
    const FileRecord rec = file_record_copy(r->classes[c].first.handle);
    if (reads_in_memory(rec)) {
        ContentBatch& reads = firsts.reads;
        ContentFile f = file_of(r->classes[c].position, r->classes[c].first.handle, rec);
        if (reads.paths.empty()) reads.paths.push_back('\0');
        f.path = 0;
        if (!abort_requested && add_member_bytes_to(&reads, rec, &f)) {
            reads.files.push_back(f);
            content_read_members(&reads, nullptr, poll_while_reading);
        } else {
            reads.files.push_back(file_of(f.position, f.handle, rec));  // no bytes: differs
        }
        mem = firsts.in_memory.emplace(c, reads.files.size() - 1).first;
        const ContentFile& got = reads.files[mem->second];
        *path = got.path == NO_PATH ? "" : reads.path_of(got);
        if (got.path != NO_PATH) content_job_side(reads, got, path, data, size);
        return;
    }
    std::string host;
    ContentCopy copy;
    if (!abort_requested && make_copy_dir(r->p, &copy.dir)) {
        char copy_path[COMPARE_PATH_BUF];
        (void)prepare_compare_path(&rec, copy.dir.c_str(), copy_path);
        copy.path = copy_path;
        firsts.copies.push_back(std::move(copy));
        if (copy_path[0] == '\0' || dos_host_path(copy_path, &host) != 0) host.clear();
    }
    *path = firsts.host.emplace(c, host).first->second.c_str();  // "": differs
}

// A compare of file f of the chunk with the first file of class c.
DosBulkJob compare_job(LongRound* r, const LongChunk& chunk, const ContentFile& f, uint32_t c) {
    DosBulkJob j;
    j.kind = DosBulkKind::COMPARE;
    content_job_side(r->p->batch, f, &j.path, &j.data, &j.data_size);
    class_side(r, chunk, c, &j.other, &j.other_data, &j.other_size);
    j.tag[0] = j.tag[1] = NO_CLASS;  // paths already looked up
    return j;
}

// Takes the next chunk of the run's files from pos into the batch (archive members
// extracted, at most copy_room of them) and returns the position after it. A file that
// cannot be read is in no class.
uint32_t extract_chunk(LongRound* r, uint32_t pos, uint32_t end, LongChunk* c) {
    ContentBatch& b = r->p->batch;
    discard_copies(&b);
    b.clear();
    uint32_t chunk_members = 0;
    for (; pos < end && b.files.size() < state.batch_files && chunk_members < r->copy_room; pos++) {
        const VmHandle h = file_index_at(pos);
        if (h == 0) continue;
        const FileRecord rec = file_record_copy(h);
        ContentFile f = file_of(pos, h, rec);
        const size_t copies = b.copies.size();
        f.path = add_path(r->p, h, rec, &f);
        if (is_member(rec)) chunk_members++;
        if (f.path == NO_PATH) {
            if (r->share == 0 && !abort_requested) count_skipped(f);
            continue;
        }
        c->copy_of.push_back(b.copies.size() > copies ? uint32_t(copies) : NO_CLASS);
        b.files.push_back(f);
    }
    // Members read in-process, each archive once; those that could not be read leave.
    content_read_members(&b, &r->p->cache, poll_while_reading);
    size_t kept = 0;
    for (size_t i = 0; i < b.files.size(); i++) {
        if (b.files[i].path == NO_PATH) {
            if (r->share == 0 && !abort_requested) count_skipped(b.files[i]);
            continue;
        }
        b.files[kept] = b.files[i];
        c->copy_of[kept] = c->copy_of[i];
        kept++;
    }
    b.files.resize(kept);
    c->copy_of.resize(kept);
    if (chunk_members != 0) {
        progress_message("Comparing %s byte files...", format_long_commas(r->length));
    }
    return pos;
}

// Runs the compares gathered so far; the copies they needed go.
void run_checks(LongRound* r, LongChunk* c) {
    content_run_jobs(&r->p->batch, &c->checks);
    for (size_t k = 0; k < c->checks.size(); k++) c->equal[c->checked[k]] = c->checks[k].equal;
    c->checks.clear();
    c->checked.clear();
    r->firsts.clear();
}

// Keys the chunk's files on all threads; a file of this share opens a class when its key
// is new, else it is compared (on all threads) with the first class of its key. False when
// the table is full.
bool key_chunk(LongRound* r, LongChunk* c) {
    ContentBatch& b = r->p->batch;
    std::vector<DosBulkJob> jobs;
    for (const ContentFile& f : b.files) {
        DosBulkJob j;
        j.kind = r->kind;
        content_job_side(b, f, &j.path, &j.data, &j.data_size);
        j.tag[0] = j.tag[1] = uint32_t(jobs.size());
        jobs.push_back(j);
    }
    content_run_jobs(&b, &jobs);
    c->tried.assign(b.files.size(), NO_CLASS);
    c->usable.assign(b.files.size(), false);
    c->equal.assign(b.files.size(), false);
    for (size_t i = 0; i < b.files.size(); i++) {
        ContentFile& f = b.files[i];
        if (jobs[i].error != 0) {
            if (r->share == 0) duplist_count_unreadable(1);  // once, not in every round
            continue;
        }
        f.key_kind = jobs[i].key_kind;
        f.key[0] = jobs[i].key[0];
        f.key[1] = jobs[i].key[1];
        content_hook_key(&f);
        const Key key{f.key[0] ^ uint64_t(f.key_kind), f.key[1]};
        if (KeyHash()(key) % r->shares != r->share) continue;
        c->usable[i] = true;
        auto it = r->by_key.find(key);
        if (it == r->by_key.end()) {
            if (!may_open(*r)) return false;
            r->by_key.emplace(key, uint32_t(r->classes.size()));
            open_class(r, c, i);
            continue;
        }
        c->tried[i] = it->second;
        if (f.key_kind == DosKeyKind::CONTENTS) continue;  // the key is the contents
        if (needs_copy(*r, *c, it->second) && firsts_full(*r)) {
            run_checks(r, c);
        }
        c->checks.push_back(compare_job(r, *c, f, it->second));
        c->checked.push_back(uint32_t(i));
    }
    run_checks(r, c);
    return true;
}

// Enters the keyed files into the table: a file equal to the first class of its key joins
// it; one that differs (a collision) tries the other classes of its key one by one, then
// opens a class of its own. False when the table is full.
bool join_chunk(LongRound* r, LongChunk* c) {
    const ContentBatch& b = r->p->batch;
    for (size_t i = 0; i < b.files.size(); i++) {
        if (!c->usable[i] || c->tried[i] == NO_CLASS) continue;
        const ContentFile& f = b.files[i];
        uint32_t cls = c->tried[i];
        bool joined = f.key_kind == DosKeyKind::CONTENTS || c->equal[i];
        for (uint32_t o = r->classes[cls].next_same_key; !joined && o != NO_CLASS;
             o = r->classes[o].next_same_key) {
            if (needs_copy(*r, *c, o) && firsts_full(*r)) r->firsts.clear();
            c->checks.assign(1, compare_job(r, *c, f, o));
            content_run_jobs(&r->p->batch, &c->checks);
            if (c->checks[0].equal) {
                cls = o;
                joined = true;
            }
        }
        if (!joined) {
            if (!may_open(*r)) return false;
            uint32_t last = cls;
            while (r->classes[last].next_same_key != NO_CLASS) {
                last = r->classes[last].next_same_key;
            }
            r->classes[last].next_same_key = uint32_t(r->classes.size());
            open_class(r, c, i);
            continue;
        }
        LongClass& cl = r->classes[cls];
        // The first file goes with the first file that joins it.
        if (++cl.size == 2) {
            class_members_add(
                ClassMember{cl.position, cl.position, cl.first.handle, cl.first.drive});
        }
        class_members_add(ClassMember{cl.position, f.position, f.handle, f.drive});
    }
    c->checks.clear();
    return true;
}

// The classes of the files of [start, end) whose key falls into the given share of the key
// space; false when there would be more than the table limit of them (unless the shares
// are as many as the files: then only files of equal keys are left to share a table).
// Every member of the run is extracted once a round, in chunks of at most member_room
// members whose copies go when the chunk is done; a class whose first file is a member of
// an earlier chunk has that member extracted again for the compares of a chunk.
bool long_run_round(Pass* p, uint32_t start, uint32_t end, uint64_t length, uint32_t share,
                    uint32_t shares, uint32_t files_in_run, uint32_t room) {
    LongRound r{p,
                length,
                share,
                shares,
                files_in_run,
                room,
                length <= 2 * DOS_BULK_EDGE ? DosBulkKind::PRINT : DosBulkKind::HASH,
                member_room(length),
                {},
                {},
                {}};
    uint32_t pos = start;
    while (pos < end) {
        LongChunk c;
        pos = extract_chunk(&r, pos, end, &c);
        if (!key_chunk(&r, &c) || !join_chunk(&r, &c)) return false;
        // The chunk is done, and so are its copies.
        for (uint32_t cls : c.member_opened) r.classes[cls].path.clear();
        r.firsts.clear();
        discard_copies(&p->batch);
        progress_add(uint64_t(p->batch.files.size()) / shares);
        dupes_poll(DupesPhase::COMPARE);
        if (abort_requested) return true;
    }
    return true;
}

// The classes of a long run into the list, in the order of their first files: a class only
// while the list can still take it (with its separator), and of each at most room files
// besides its first.
struct LongOut {
    uint32_t room;
    uint64_t length;
    uint64_t need = 0;  // entries the classes before took
    uint32_t first = NO_CLASS;
    Entry head{0, 0};
    uint32_t taken = 0;
    bool open = false;
};

bool put_member(void* context, const ClassMember& m) {
    auto& o = *static_cast<LongOut*>(context);
    if (m.first != o.first) {
        if (o.first != NO_CLASS) o.need += uint64_t(o.taken) + 2;
        if (o.need > o.room) return false;
        o.first = m.first;
        o.head = Entry{m.handle, m.drive};  // a class's first file comes first
        o.taken = 0;
        o.open = false;
        return true;
    }
    if (o.taken >= o.room) return true;
    add_equal(&o.open, o.head, Entry{m.handle, m.drive}, o.length);
    o.taken++;
    return true;
}

// Files of length 0 are equal without being opened: the run is one class, in index order.
void empty_run(Pass* p, uint32_t start, uint32_t end) {
    bool open = false;
    Entry head{0, 0};
    // Past the list's limit add_equal only counts the files it cannot take.
    for (uint32_t i = start; i < end; i++) {
        const VmHandle h = file_index_at(i);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        const Entry e{h, file_drive(&r)};
        if (head.handle == 0) {
            head = e;
        } else {
            add_equal(&open, head, e, 0);
        }
    }
    if (dup_entry_count >= duplist_entry_limit()) p->full = true;
}

// Finds and emits the classes of a run longer than a batch: rounds over shares of the key
// space, as many as keep the table of classes within its limit.
void long_run(Pass* p, uint32_t start, uint32_t end, uint64_t length, uint32_t files_in_run) {
    if (length == 0) {
        empty_run(p, start, end);
        progress_add(content_units(files_in_run, length));
        return;
    }
    const uint32_t room = duplist_entry_limit() > dup_entry_count
                              ? uint32_t(duplist_entry_limit() - dup_entry_count)
                              : 0;
    const uint32_t progress_start = progress_done;
    // The files of the run that cannot be read are counted in the first round of shares.
    const DupSkipped skipped_start = duplist_skipped();
    class_members_clear();
    uint32_t shares = 1;
    for (uint32_t share = 0; share < shares;) {
        const bool fits = long_run_round(p, start, end, length, share, shares, files_in_run, room);
        discard_copies(&p->batch);
        if (!fits) {
            // Too many classes: start again with twice the shares.
            shares *= 2;
            share = 0;
            class_members_clear();
            progress_done = progress_start;
            duplist_set_skipped(skipped_start);
            continue;
        }
        if (abort_requested) {
            p->batch.clear();
            class_members_clear();
            return;  // a run not finished adds nothing
        }
        share++;
    }
    discard_copies(&p->batch);
    p->batch.clear();
    LongOut out{room, length};
    class_members_each(put_member, &out);
    class_members_clear();
    if (dup_entry_count >= duplist_entry_limit()) p->full = true;
    progress_done = progress_start;
    progress_add(content_units(files_in_run, length));
}

// Takes the run that starts at the next index position into the batch. A run longer than
// the run limit is not taken: *long_start and *long_end give its positions.
// False at the end of the index.
bool take_run(Pass* p, uint32_t* long_start, uint32_t* long_end, uint64_t* long_length,
              uint32_t* long_count) {
    *long_end = 0;
    uint32_t start = skip_empty(p->next, p->files);
    // Files of a length of their own, as the length sort marked them: no record needed.
    while (p->starts && start + 1 < p->files && starts_length(start) && starts_length(start + 1)) {
        progress_add(1);
        start++;
    }
    if (start >= p->files) {
        p->next = start;
        return false;
    }
    const FileRecord first = file_record_copy(file_index_at(start));
    const uint64_t length = file_length(&first);
    ContentBatch& b = p->batch;
    ContentRun run{length, uint32_t(b.files.size()), 0};
    uint32_t count = 0;
    uint32_t members = 0;
    uint32_t j = start;
    for (; j < p->files; j++) {
        const VmHandle h = file_index_at(j);
        if (h == 0) continue;
        const FileRecord r = j == start ? first : file_record_copy(h);
        if (file_length(&r) != length) break;
        if (count < state.run_limit) {
            b.files.push_back(file_of(j, h, r));
            p->records.push_back(r);
        }
        if (is_member(r)) members++;
        count++;
    }
    p->next = j;
    // More members than may be extracted at once: read in chunks too (empty members are
    // not extracted at all).
    if (count > state.run_limit || (length != 0 && members > member_room(length))) {
        b.files.resize(run.first);
        p->records.resize(run.first);
        *long_start = start;
        *long_end = j;
        *long_length = length;
        *long_count = count;
        return true;
    }
    if (count < 2) {  // a length of its own
        b.files.resize(run.first);
        p->records.resize(run.first);
        progress_add(count);
        return true;
    }
    run.count = count;
    if (length != 0) {
        for (uint32_t i = run.first; i < run.first + count; i++) {
            b.files[i].path = add_path(p, b.files[i].handle, p->records[i], &b.files[i]);
        }
    }
    b.runs.push_back(run);
    return true;
}

// The members read in-process that the pass will compare (those of a length another file
// has), by archive, for the cache to read along.
void plan_member_reads(Pass* p) {
    bool any = false;
    for (int law = 0; law < ARCHIVE_LAW_COUNT; law++) {
        any = any || (settings().archive_laws[law].enabled != 0 && law_reads_in_process(law));
    }
    if (!any) return;
    uint64_t length = 0;
    std::vector<FileRecord> run;
    auto flush = [&] {
        if (run.size() >= 2 && length != 0) {
            for (const FileRecord& r : run) {
                if (!reads_in_memory(r)) continue;
                char archive[DIR_PATH_BUF];
                std::string member;
                bool folder = false;
                if (member_source(r, archive, &member, &folder) != 0 || folder) continue;
                p->cache.later[archive].emplace_back(std::move(member), length);
            }
        }
        run.clear();
    };
    for (uint32_t i = 0; i < p->files; i++) {
        const VmHandle h = file_index_at(i);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        if (!run.empty() && file_length(&r) != length) flush();
        length = file_length(&r);
        run.push_back(r);
    }
    flush();
}

// Progress units of the whole pass: as the length sort added them up, or counted here.
uint32_t pass_units(uint32_t files) {
    const uint64_t units = length_index_units();
    if (units != 0) {
        return units > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(units);
    }
    uint64_t total = 0;
    uint64_t length = 0;
    uint64_t n = 0;
    for (uint32_t i = 0; i < files; i++) {
        const VmHandle h = file_index_at(i);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        if (n > 0 && file_length(&r) == length) {
            n++;
            continue;
        }
        total += content_units(n, length);
        length = file_length(&r);
        n = 1;
    }
    total += content_units(n, length);
    if (total == 0) total = 1;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

}  // namespace

bool prepare_compare_path(const FileRecord* rec, const char* work_dir, char* out,
                          MemberSkip* skip) {
    out[0] = '\0';
    if (skip != nullptr) *skip = MemberSkip::none;
    if (is_member(*rec)) {
        char name[sizeof rec->name + 1];
        std::memcpy(name, rec->name, sizeof rec->name);
        name[strnlen(rec->name, sizeof rec->name - 1)] = '\0';
        progress_message("Extracting %s...", name);
        char copy[PATH_BUF];
        // Any other failure shows in the missing copy.
        const int run = member_extract(*rec, work_dir, copy);
        if (skip != nullptr) {
            *skip = run == ARCHIVE_REFUSED      ? MemberSkip::refused
                    : run == ARCHIVE_NOT_WHOLE  ? MemberSkip::not_whole
                    : run == MEMBER_ALSO_FOLDER ? MemberSkip::also_folder
                                                : MemberSkip::none;
        }
        std::snprintf(out, COMPARE_PATH_BUF, "%s", copy);
        progress_message(nullptr);
        return true;
    }
    char dir[DIR_PATH_BUF];
    dir_path(dir, rec->directory);
    char name[sizeof rec->name + 1];
    std::memcpy(name, rec->name, sizeof rec->name);
    name[sizeof rec->name] = '\0';
    std::snprintf(out, COMPARE_PATH_BUF, "%s%s", dir, name);
    return false;
}

int compare_open_files(DosHandle first, DosHandle second) {
    compare_status = 0;
    if (first < 0 || second < 0) {
        compare_status = 1;
        return 0;
    }
    auto* a = static_cast<unsigned char*>(std::malloc(BLOCK));
    auto* b = static_cast<unsigned char*>(std::malloc(BLOCK));
    if (a == nullptr || b == nullptr) {
        compare_status = 2;
        std::free(a);
        std::free(b);
        return 0;
    }
    int result = 0;
    int32_t na = dos_read(first, a, FIRST_BLOCK);
    int32_t nb = dos_read(second, b, FIRST_BLOCK);
    if (na >= 0 && na == nb && std::memcmp(a, b, size_t(na)) == 0) {
        if (uint32_t(na) < FIRST_BLOCK) {
            result = 1;
        } else {
            for (;;) {
                na = dos_read(first, a, BLOCK);
                nb = dos_read(second, b, BLOCK);
                if (na < 0 || na != nb) break;
                if (na == 0) {
                    result = 1;
                    break;
                }
                if (std::memcmp(a, b, size_t(na)) != 0) break;
            }
        }
    }
    std::free(a);
    std::free(b);
    return result;
}

void group_by_contents() {
    dup_entry_count = 0;
    vm_reset(duplist_store);  // it may still hold the former index
    const uint32_t files = file_count;
    if (files < 2) {
        abort_requested = 0;
        return;
    }
    status_line("Identifying duplicates by file contents");
    progress_open();
    progress_total = pass_units(files);
    progress_done = 0;
    abort_requested = 0;
    dos_bulk_prepare(poll_while_reading);

    // While the readers work through one batch, the next is taken from the index.
    Pass p;
    p.files = files;
    p.starts = length_index_starts().size() == (size_t(files) + 63) / 64;
    plan_member_reads(&p);
    ContentBatch reading;
    bool have_reading = false;
    auto settle = [&] {
        if (!have_reading) return;
        have_reading = false;
        content_finish(&reading);
        if (abort_requested) return;  // reads cut short: the batch adds nothing
        emit_batch(&p, &reading);
        progress_message(nullptr);
        dupes_poll(DupesPhase::COMPARE);
    };
    bool more = true;
    while (more && !p.full && !abort_requested) {
        uint32_t long_start = 0, long_end = 0, long_count = 0;
        uint64_t long_length = 0, bytes = 0;
        while (p.batch.files.size() < state.batch_files && bytes < BATCH_BYTES &&
               p.batch.copies.size() < state.member_copies) {
            more = take_run(&p, &long_start, &long_end, &long_length, &long_count);
            if (!more || long_end != 0) break;
            if (!p.batch.runs.empty()) {
                const ContentRun& r = p.batch.runs.back();
                bytes += r.length * r.count;
            }
        }
        p.records.clear();
        settle();
        if (p.full) {
            drop_runs(p.batch, 0);
            if (long_end != 0) duplist_count_dropped(long_count);
        }
        if (p.full || abort_requested) break;
        const ContentRun* last = p.batch.runs.empty() ? nullptr : &p.batch.runs.back();
        if (last != nullptr && last->length != 0) {
            progress_message("Comparing %s byte files...", format_long_commas(last->length));
        }
        if (long_end == 0 && p.batch.copies.empty()) {
            std::swap(reading, p.batch);
            p.batch.clear();
            content_begin(&reading);
            have_reading = true;
            continue;
        }
        // Before a long run (or with extracted copies): this batch to its end first.
        content_read_members(&p.batch, &p.cache, poll_while_reading);
        if (abort_requested) break;
        content_classify(&p.batch);
        if (abort_requested) break;
        emit_batch(&p, &p.batch);
        if (!p.full && long_end != 0) {
            progress_message("Comparing %s byte files...", format_long_commas(long_length));
            long_run(&p, long_start, long_end, long_length, long_count);
        } else if (long_end != 0) {
            duplist_count_dropped(long_count);
        }
        progress_message(nullptr);
        dupes_poll(DupesPhase::COMPARE);
    }
    if (p.full && !abort_requested) drop_index_from(p.next, files);
    if (abort_requested || p.full) {
        dos_bulk_wait();  // readers still in a batch that is not wanted any more
        discard_copies(&reading);
    } else {
        settle();
    }
    discard_copies(&p.batch);
    abort_requested = 0;
    progress_hide();
    status_line("");
    duplist_check_counts();
}

uint64_t content_units(uint64_t n, uint64_t length) {
    return n < 2 ? n : n + n * (length / PROGRESS_BYTES);
}

void content_set_batch_files(uint32_t files) {
    state.batch_files = files;
}

void content_set_run_limit(uint32_t files) {
    state.run_limit = files;
}

void content_set_table_limit(uint32_t classes) {
    state.table_limit = classes;
}

void content_set_member_copies(uint32_t copies) {
    state.member_copies = copies;
}

void content_reset() {
    state = ContentState{};
    length_index_reset();
    content_classes_reset();
    dos_bulk_set_threads(0);
    dos_bulk_set_spinning(false);
}
