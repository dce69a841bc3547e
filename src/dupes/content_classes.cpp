// Classes of equal contents within runs of one length: sizes, then head and tail blocks,
// then a whole-contents hash, then a byte compare against each class's first file.
#include "dupes/content_classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "archive/reader.h"

namespace {

// The module's state; content_classes_reset assigns a fresh one.
struct ContentClassesState {
    void (*key_hook)(ContentFile* file) = nullptr;  // tests
};
ContentClassesState state;

// A set of files (indices into the batch) that may still share their contents, in index
// order, waiting for the next step.
using Candidates = std::vector<uint32_t>;

bool key_less(const ContentFile& a, const ContentFile& b) {
    if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
    if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
    return a.position < b.position;
}

bool same_key(const ContentFile& a, const ContentFile& b) {
    return a.key[0] == b.key[0] && a.key[1] == b.key[1] && a.key_kind == b.key_kind;
}

// Splits the readable files of a set into groups of equal keys, each in index order; groups
// of one file are dropped (that file has contents of its own).
void split_by_key(const ContentBatch& batch, const Candidates& set, std::vector<Candidates>* out) {
    std::vector<uint32_t> readable;
    readable.reserve(set.size());
    for (uint32_t i : set) {
        if (!batch.files[i].unreadable) readable.push_back(i);
    }
    std::sort(readable.begin(), readable.end(), [&](uint32_t a, uint32_t b) {
        const ContentFile& fa = batch.files[a];
        const ContentFile& fb = batch.files[b];
        if (fa.key_kind != fb.key_kind) return fa.key_kind < fb.key_kind;
        return key_less(fa, fb);
    });
    for (size_t at = 0; at < readable.size();) {
        size_t end = at + 1;
        while (end < readable.size() &&
               same_key(batch.files[readable[at]], batch.files[readable[end]])) {
            end++;
        }
        if (end - at >= 2)
            out->emplace_back(readable.begin() + long(at), readable.begin() + long(end));
        at = end;
    }
}

DosBulkJob job_for(const ContentBatch& batch, DosBulkKind kind, uint32_t a, uint32_t b) {
    DosBulkJob j;
    j.kind = kind;
    content_job_side(batch, batch.files[a], &j.path, &j.data, &j.data_size);
    j.tag[0] = a;
    j.tag[1] = b;
    if (kind == DosBulkKind::COMPARE)
        content_job_side(batch, batch.files[b], &j.other, &j.other_data, &j.other_size);
    return j;
}

// The cache's key of a member: its archive, a zero, its name.
std::string held_key(const std::string& archive, const std::string& member) {
    std::string key = archive;
    key += '\0';
    key += member;
    return key;
}

// One key job per file of the sets (kind PRINT or HASH).
void add_key_jobs(const ContentBatch& batch, const std::vector<Candidates>& sets, DosBulkKind kind,
                  std::vector<DosBulkJob>* jobs) {
    for (const Candidates& set : sets) {
        for (uint32_t i : set) jobs->push_back(job_for(batch, kind, i, i));
    }
}

// Results of key jobs; a file whose job failed is unreadable.
void apply_key(ContentBatch* batch, const DosBulkJob& job) {
    ContentFile& f = batch->files[job.tag[0]];
    if (job.error != 0) {
        f.unreadable = true;
        return;
    }
    f.key_kind = job.key_kind;
    f.key[0] = job.key[0];
    f.key[1] = job.key[1];
    content_hook_key(&f);
}

// Reads one key per file of the sets.
void read_keys(ContentBatch* batch, const std::vector<Candidates>& sets, DosBulkKind kind) {
    std::vector<DosBulkJob> jobs;
    add_key_jobs(*batch, sets, kind, &jobs);
    content_run_jobs(batch, &jobs);
    for (const DosBulkJob& j : jobs) apply_key(batch, j);
}

// Confirms sets of files whose keys say they may be equal: every file is compared with the
// set's first file; the equal ones join its class, the others (a fingerprint collision)
// form a new set that is confirmed the same way.
void confirm(ContentBatch* batch, std::vector<Candidates> sets) {
    while (!sets.empty()) {
        std::vector<DosBulkJob> jobs;
        std::vector<std::pair<size_t, uint32_t>> owners;  // set, file
        for (size_t s = 0; s < sets.size(); s++) {
            for (size_t k = 1; k < sets[s].size(); k++) {
                jobs.push_back(job_for(*batch, DosBulkKind::COMPARE, sets[s][0], sets[s][k]));
                owners.emplace_back(s, sets[s][k]);
            }
        }
        content_run_jobs(batch, &jobs);
        std::vector<Candidates> rest(sets.size());
        std::vector<bool> joined(sets.size(), false);
        for (size_t k = 0; k < jobs.size(); k++) {
            const auto [s, i] = owners[k];
            ContentFile& f = batch->files[i];
            const ContentFile& first = batch->files[sets[s][0]];
            if (jobs[k].equal) {
                f.cls = first.position;
                joined[s] = true;
            } else {
                // Different, or one of the two could not be read: the file is tried again
                // with the others left over (a file that cannot be read joins nobody).
                rest[s].push_back(i);
            }
        }
        std::vector<Candidates> next;
        for (size_t s = 0; s < sets.size(); s++) {
            ContentFile& first = batch->files[sets[s][0]];
            if (joined[s]) first.cls = first.position;
            if (rest[s].size() >= 2) next.push_back(std::move(rest[s]));
        }
        sets = std::move(next);
    }
}

// A file whose guessed path is missing: its host name is looked up in its directory's
// listing. True when that gave another path.
bool look_up(ContentBatch* batch, uint32_t i) {
    if (i >= batch->files.size()) return false;
    ContentFile& f = batch->files[i];
    if (!f.guessed) return false;
    f.guessed = false;
    const std::string path = batch->path_of(f);
    const size_t slash = path.rfind('/');
    std::string host;
    if (slash == std::string::npos ||
        dos_file_host_path(path.substr(0, slash == 0 ? 1 : slash), path.c_str() + slash + 1,
                           &host) != 0 ||
        host == path) {
        return false;
    }
    f.path = uint32_t(batch->paths.size());
    batch->paths.insert(batch->paths.end(), host.begin(), host.end());
    batch->paths.push_back('\0');
    return true;
}

// Counts the bytes the jobs read; jobs that missed a guessed path run again with the path
// the directory's listing gives.
void after_jobs(ContentBatch* batch, std::vector<DosBulkJob>* jobs) {
    std::vector<size_t> again;
    for (size_t k = 0; k < jobs->size(); k++) {
        DosBulkJob& j = (*jobs)[k];
        batch->bytes_read += j.bytes_read;
        if (j.error != ENOENT) continue;
        bool moved = look_up(batch, j.tag[0]);
        if (j.kind == DosBulkKind::COMPARE && look_up(batch, j.tag[1])) moved = true;
        if (moved) again.push_back(k);
    }
    if (again.empty()) return;
    std::vector<DosBulkJob> retry;
    for (size_t k : again) {
        const DosBulkJob& j = (*jobs)[k];
        retry.push_back(job_for(*batch, j.kind, j.tag[0], j.tag[1]));
    }
    dos_bulk_run(retry.data(), retry.size());
    for (size_t n = 0; n < again.size(); n++) {
        batch->bytes_read += retry[n].bytes_read;
        (*jobs)[again[n]] = retry[n];
    }
}

}  // namespace

void content_job_side(const ContentBatch& batch, const ContentFile& f, const char** path,
                      const unsigned char** data, uint64_t* size) {
    *path = batch.path_of(f);
    if (f.bytes == NO_PATH || f.bytes >= batch.copies.size()) return;
    const ContentCopy& c = batch.copies[f.bytes];
    *data = c.bytes.get();
    *size = c.length;
}

void content_read_members(ContentBatch* batch, ContentMemberCache* cache, bool (*poll)()) {
    // The copies not read yet, archive by archive.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < batch->copies.size(); i++) {
        ContentCopy& c = batch->copies[i];
        if (!c.in_memory || c.read >= 0) continue;
        if (cache != nullptr) {
            auto held = cache->held.find(held_key(c.archive, c.member));
            if (held != cache->held.end()) {
                c.bytes = std::move(held->second);
                c.read = READER_OK;
                cache->held_bytes -= c.length;
                cache->held.erase(held);
                continue;
            }
        }
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return batch->copies[a].archive < batch->copies[b].archive;
    });
    // One walk an archive: the copies asked for, then those read along for later batches
    // while the cache has room for them (the walks planned before this one count).
    struct Walk {
        std::string archive;
        size_t first = 0;  // its copies are copies[first .. first + count)
        size_t count = 0;
        size_t asked = 0;  // the first `asked` of them are the batch's
    };
    std::vector<Walk> walks;
    std::vector<ContentCopy*> copies;
    std::deque<ContentCopy> along;  // read for later batches; stays in place as it grows
    uint64_t planned = 0;
    for (size_t at = 0; at < order.size();) {
        Walk w;
        w.archive = batch->copies[order[at]].archive;
        w.first = copies.size();
        size_t end = at;
        for (; end < order.size() && batch->copies[order[end]].archive == w.archive; end++) {
            copies.push_back(&batch->copies[order[end]]);
        }
        w.asked = end - at;
        auto later =
            cache != nullptr ? cache->later.find(w.archive) : decltype(cache->later)::iterator();
        if (cache != nullptr && later != cache->later.end()) {
            const uint64_t used = cache->held_bytes + planned;
            uint64_t room = cache->limit > used ? cache->limit - used : 0;
            for (auto& [name, length] : later->second) {
                if (length > room) continue;
                bool wanted_now = false;
                for (size_t k = w.first; k < w.first + w.asked && !wanted_now; k++) {
                    wanted_now = copies[k]->member == name;
                }
                if (wanted_now || cache->held.count(held_key(w.archive, name)) != 0) continue;
                room -= length;
                planned += length;
                ContentCopy& c = along.emplace_back();
                c.archive = w.archive;
                c.member = name;
                c.length = length;
                copies.push_back(&c);
            }
            cache->later.erase(later);  // walked: what did not fit is read when asked for
        }
        w.count = copies.size() - w.first;
        walks.push_back(std::move(w));
        at = end;
    }
    // The bytes land straight in their place; a want of memory takes the way out.
    std::vector<ReaderMember> members(copies.size());
    std::vector<unsigned char*> bytes(copies.size());
    for (size_t k = 0; k < copies.size(); k++) {
        ContentCopy* c = copies[k];
        c->bytes = reader_bytes(c->length);
        members[k].name = c->member;
        members[k].length = c->length;
        bytes[k] = c->bytes.get();
    }
    std::vector<ReaderWalk> reads(walks.size());
    for (size_t i = 0; i < walks.size(); i++) {
        reads[i].archive_path = walks[i].archive.c_str();
        reads[i].members = members.data() + walks[i].first;
        reads[i].bytes = bytes.data() + walks[i].first;
        reads[i].count = walks[i].count;
    }
    if (!reader_read_side_by_side(reads.data(), reads.size(), poll)) {
        // Workers stuck in the kernel may still write into the buffers: theirs now.
        for (ContentCopy* c : copies) (void)c->bytes.release();
    }
    for (const Walk& w : walks) {
        for (size_t k = w.first; k < w.first + w.count; k++) {
            ContentCopy* c = copies[k];
            c->read = members[k].result;
            if (members[k].result != READER_OK) c->bytes.reset();
            if (k < w.first + w.asked || members[k].result != READER_OK) continue;
            cache->held_bytes += c->length;
            cache->held.emplace(held_key(w.archive, c->member), std::move(c->bytes));
        }
    }
    for (ContentFile& f : batch->files) {
        if (f.bytes == NO_PATH || f.bytes >= batch->copies.size()) continue;
        const int16_t read = batch->copies[f.bytes].read;
        if (read == READER_OK) continue;
        if (read == READER_NOT_WHOLE) f.skip = MemberSkip::not_whole;
        f.path = NO_PATH;
        f.bytes = NO_PATH;
    }
}

void content_run_jobs(ContentBatch* batch, std::vector<DosBulkJob>* jobs) {
    if (jobs->empty()) return;
    dos_bulk_run(jobs->data(), jobs->size());
    after_jobs(batch, jobs);
}

namespace {

// Takes the other names of a file out of the run's candidates (all, in index order), noting
// each with the first: one read answers for all the names of a file.
void set_twins_apart(ContentBatch* batch, Candidates* all) {
    Candidates named;
    for (uint32_t i : *all) {
        if (batch->files[i].ino != 0) named.push_back(i);
    }
    if (named.size() < 2) return;
    std::stable_sort(named.begin(), named.end(), [batch](uint32_t a, uint32_t b) {
        const ContentFile& x = batch->files[a];
        const ContentFile& y = batch->files[b];
        return x.dev != y.dev ? x.dev < y.dev : x.ino < y.ino;
    });
    std::vector<bool> twin(batch->files.size(), false);
    bool any = false;
    for (size_t k = 1; k < named.size(); k++) {
        const ContentFile& x = batch->files[named[k - 1]];
        const ContentFile& y = batch->files[named[k]];
        if (x.dev != y.dev || x.ino != y.ino) continue;
        // named[k]'s first name: the first of its identity in index order (stable sort).
        size_t f = k - 1;
        while (f > 0 && batch->files[named[f - 1]].dev == y.dev &&
               batch->files[named[f - 1]].ino == y.ino) {
            f--;
        }
        batch->twins.emplace_back(named[k], named[f]);
        twin[named[k]] = true;
        any = true;
    }
    if (!any) return;
    all->erase(std::remove_if(all->begin(), all->end(), [&twin](uint32_t i) { return twin[i]; }),
               all->end());
}

}  // namespace

void content_begin(ContentBatch* batch) {
    batch->pairs.clear();
    batch->printed.clear();
    batch->first_jobs.clear();
    for (const ContentRun& run : batch->runs) {
        Candidates all;
        for (uint32_t i = run.first; i < run.first + run.count; i++) {
            ContentFile& f = batch->files[i];
            f.cls = NO_CLASS;
            if (run.length == 0) {
                f.cls = batch->files[run.first].position;
            } else if (f.path == NO_PATH) {
                f.unreadable = true;
            } else {
                all.push_back(i);
            }
        }
        if (run.length == 0 || all.size() < 2) continue;
        set_twins_apart(batch, &all);
        if (all.size() < 2) continue;
        if (all.size() == 2) {
            batch->pairs.push_back(std::move(all));  // compared directly
        } else {
            batch->printed.push_back(std::move(all));  // head and tail first
        }
    }
    add_key_jobs(*batch, batch->printed, DosBulkKind::PRINT, &batch->first_jobs);
    for (const Candidates& pair : batch->pairs) {
        batch->first_jobs.push_back(job_for(*batch, DosBulkKind::COMPARE, pair[0], pair[1]));
    }
    if (!batch->first_jobs.empty()) {
        dos_bulk_start(batch->first_jobs.data(), batch->first_jobs.size());
    }
}

void content_finish(ContentBatch* batch) {
    if (!batch->first_jobs.empty()) {
        dos_bulk_wait();
        after_jobs(batch, &batch->first_jobs);
    }
    for (const DosBulkJob& j : batch->first_jobs) {
        if (j.kind != DosBulkKind::COMPARE) {
            apply_key(batch, j);
        } else if (j.equal) {
            const uint32_t first = batch->files[j.tag[0]].position;
            batch->files[j.tag[0]].cls = first;
            batch->files[j.tag[1]].cls = first;
        }
    }
    std::vector<Candidates> to_hash;
    std::vector<Candidates> to_confirm;
    for (Candidates& set : batch->printed) {
        std::vector<Candidates> groups;
        split_by_key(*batch, set, &groups);
        for (Candidates& g : groups) {
            const DosKeyKind kind = batch->files[g[0]].key_kind;
            if (kind == DosKeyKind::CONTENTS) {
                // The keys are the contents: the files are equal.
                for (uint32_t i : g) batch->files[i].cls = batch->files[g[0]].position;
            } else if (kind == DosKeyKind::WHOLE || g.size() == 2) {
                to_confirm.push_back(std::move(g));
            } else {
                to_hash.push_back(std::move(g));
            }
        }
    }
    read_keys(batch, to_hash, DosBulkKind::HASH);
    for (Candidates& set : to_hash) split_by_key(*batch, set, &to_confirm);
    confirm(batch, std::move(to_confirm));
    // The other names of a file take what its first name found.
    for (const auto& [twin, first] : batch->twins) {
        ContentFile& f = batch->files[first];
        ContentFile& t = batch->files[twin];
        if (f.unreadable) {
            t.unreadable = true;
            continue;
        }
        if (f.cls == NO_CLASS) f.cls = f.position;
        t.cls = f.cls;
    }
    batch->twins.clear();
    batch->pairs.clear();
    batch->printed.clear();
    batch->first_jobs.clear();
}

void content_classify(ContentBatch* batch) {
    content_begin(batch);
    content_finish(batch);
}

void content_set_key_hook(void (*hook)(ContentFile* file)) {
    state.key_hook = hook;
}

void content_hook_key(ContentFile* file) {
    if (state.key_hook != nullptr) state.key_hook(file);
}

void content_classes_reset() {
    state = ContentClassesState{};
}
