// The in-process reader: its listings against those of the programs' laws, damaged,
// truncated, encrypted and bomb archives, and member bytes read and copied.
#include "archive/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/law_programs.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dos/side_jobs.h"
#include "support/archive_laws.h"
#include "support/engine_fixture.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// A listed member as the comparison sees it: name, size, directory, date and time.
using Row = std::tuple<std::string, uint64_t, bool, uint16_t, uint16_t>;

struct Collected {
    std::set<Row> rows;
    int unreadable = 0;
    int links = 0;
    bool minutes_only = false;  // tar's listing shows no seconds
};

void collect(const ListedMember& m, void* context) {
    auto* c = static_cast<Collected*>(context);
    if (m.unreadable) {
        c->unreadable++;
        return;
    }
    if (m.link) {
        c->links++;
        return;
    }
    std::string name(m.name);
    if (m.directory && !name.empty() && name.back() == '/') name.pop_back();
    const uint16_t time = c->minutes_only ? uint16_t(m.time & ~0x1F) : m.time;
    c->rows.emplace(name, m.directory ? 0 : m.size, m.directory, m.date, time);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Reader : public EngineTest {
   protected:
    // Law 0 read in-process, for files of extension ext.
    void set_reader_law(const char* ext) {
        set_archive_law(0, ArchiveKind::zip_7z, ext);
        std::snprintf(settings().archive_laws[0].list_program, 68, "%s", READER_NAME);
        std::snprintf(settings().archive_laws[0].extract_program, 68, "%s", READER_NAME);
    }
    // The DOS path of a file of drive C.
    static std::string dos(const std::string& name) { return "C:\\" + name; }
};

// The members of a corpus of zip, 7z and tar.gz archives, as the programs' laws list them
// and as the reader does: the same names, sizes, folders, dates and times.
TEST_F(Reader, ListsWhatTheProgramsListOnZip7zAndTarGz) {
    const std::vector<ArchiveEntry> entries = {
        {"plain.txt", "plain contents"},
        {"empty.dat", ""},
        {"with space and [brackets].txt", "brackets"},
        {"-leading-dash.txt", "dash"},
        {"caf\xc3\xa9 \xe2\x82\xac.txt", "utf-8 name"},
        {"deep/er/still/file.bin", std::string(70000, 'x') + "tail"},
        {"deep/er/sibling.txt", "sibling"},
        {"star*.txt", "a star"},
        // (Not "a\\b": the reader takes a zip's backslash for a folder's slash, 7z does not.)
    };
    struct Case {
        ArchiveKind kind;
        const char* name;
        bool gzip;
    } cases[] = {{ArchiveKind::zip_7z, "CORPUS.ZIP", false},
                 {ArchiveKind::seven_slt, "CORPUS.7Z", false},
                 {ArchiveKind::tar, "CORPUS.TGZ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = host_path('C', c.name);
        make_archive_entries(c.kind, c.gzip ? archive + ".tar" : archive,
                             root_ + "/scratch-" + c.name, entries);
        if (c.gzip) {
            ProcessResult r = run_process({"/bin/gzip", "-n", archive + ".tar"}, {}, "");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            fs::rename(archive + ".tar.gz", archive);
        }
        set_archive_law(0, c.kind, "X");
        Collected programs;
        programs.minutes_only = c.kind == ArchiveKind::tar;
        ASSERT_EQ(archive_list_members(0, dos(c.name).c_str(), collect, &programs), 0);
        set_reader_law("X");
        Collected reader;
        reader.minutes_only = programs.minutes_only;
        ASSERT_EQ(archive_list_members(0, dos(c.name).c_str(), collect, &reader), READER_OK);
        EXPECT_EQ(reader.unreadable, 0);
        EXPECT_EQ(reader.links, 0);
        // tar names folders only where the archive holds them; the programs add none.
        EXPECT_EQ(reader.rows, programs.rows);
        EXPECT_GE(reader.rows.size(), entries.size());
    }
}

// Links are reported as links (never read), and names are the archive's bytes, whatever
// they hold: a newline, a "..", a leading '/'.
TEST_F(Reader, HostileNamesAndLinksAreReportedAsTheArchiveHoldsThem) {
    const std::vector<ArchiveEntry> entries = {{"new\nline.txt", "nl"},
                                               {"../up.txt", "up"},
                                               {"/abs.txt", "abs"},
                                               {"link", "/etc/passwd", true},
                                               {"ok.txt", "ok"}};
    for (ArchiveKind kind : {ArchiveKind::zip_7z, ArchiveKind::tar, ArchiveKind::seven_slt}) {
        SCOPED_TRACE(int(kind));
        fs::remove(host_path('C', "H.X"));
        make_archive_entries(kind, host_path('C', "H.X"),
                             root_ + "/scratch" + std::to_string(int(kind)), entries);
        Collected got;
        ASSERT_EQ(reader_list(dos("H.X").c_str(), collect, &got), READER_OK);
        // 7z stores a name read from a pipe (how the helper makes the two that climb out)
        // with the pipe's type: a special file, which the reader does not read either.
        EXPECT_EQ(got.links, kind == ArchiveKind::seven_slt ? 3 : 1);
        std::set<std::string> names;
        for (const Row& r : got.rows) names.insert(std::get<0>(r));
        for (const char* n : {"new\nline.txt", "ok.txt"}) EXPECT_EQ(names.count(n), 1u) << n;
        if (kind != ArchiveKind::seven_slt) {
            EXPECT_EQ(names.count("../up.txt"), 1u);
            EXPECT_EQ(names.count("/abs.txt"), 1u);
        }
        // Read by the name the archive holds: the bytes, nothing else.
        std::string bytes;
        EXPECT_EQ(reader_read_whole(dos("H.X").c_str(), "new\nline.txt", 2, 1024, &bytes),
                  READER_OK);
        EXPECT_EQ(bytes, "nl");
        EXPECT_EQ(reader_read_whole(dos("H.X").c_str(), "link", 11, 1024, &bytes), READER_MISSING);
    }
}

// What cannot be read says why, and returns: no archive at all, a zip and a tar.gz cut
// short, a 7z with encrypted names, a zip whose member is encrypted.
TEST_F(Reader, DamagedTruncatedAndEncryptedArchivesSayWhy) {
    std::string noise;
    for (int i = 0; i < 5000; i++) noise += char(i * 7919 % 251);
    write_all(host_path('C', "NOISE.ZIP"), noise);
    const std::string big(300000, 'b');
    std::string mixed;
    for (int i = 0; i < 300000; i++) mixed += char((i * 2654435761u) >> 24);
    write_file('C', "src/a.bin", mixed);
    write_file('C', "src/b.bin", big);
    const std::string src = host_path('C', "src");
    auto run = [&](const std::vector<std::string>& argv) {
        ProcessResult r = run_process(argv, {}, src);
        ASSERT_EQ(r.exit_code, 0) << argv[0] << r.out << r.err;
    };
    run({"/usr/bin/zip", "-q", host_path('C', "CUT.ZIP"), "a.bin", "b.bin"});
    run({"/bin/tar", "czf", host_path('C', "CUT.TGZ"), "a.bin", "b.bin"});
    run({"/usr/bin/7z", "a", "-bd", "-pSECRET", "-mhe=on", host_path('C', "HIDDEN.7Z"), "a.bin"});
    run({"/usr/bin/zip", "-q", "-P", "SECRET", host_path('C', "LOCKED.ZIP"), "a.bin"});
    for (const char* name : {"CUT.ZIP", "CUT.TGZ"}) {
        const std::string whole = read_all(host_path('C', name));
        write_all(host_path('C', name), whole.substr(0, whole.size() / 2));
    }
    struct Case {
        const char* name;
        int16_t listed;
    } cases[] = {{"NOISE.ZIP", READER_DAMAGED},
                 {"CUT.ZIP", READER_DAMAGED},  // no central directory: no zip at all
                 {"CUT.TGZ", READER_DAMAGED},
                 {"HIDDEN.7Z", READER_ENCRYPTED},
                 {"LOCKED.ZIP", READER_OK},
                 {"MISSING.ZIP", READER_CANT_OPEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collected got;
        EXPECT_EQ(reader_list(dos(c.name).c_str(), collect, &got), c.listed);
    }
    // The locked zip lists its member, whose bytes need the password.
    std::string bytes;
    EXPECT_EQ(reader_read_whole(dos("LOCKED.ZIP").c_str(), "a.bin", mixed.size(), 1 << 20, &bytes),
              READER_ENCRYPTED);
    EXPECT_TRUE(bytes.empty());
    // A member past the cut of the tar.gz: damaged, not missing.
    EXPECT_EQ(reader_read_whole(dos("CUT.TGZ").c_str(), "b.bin", big.size(), 1 << 20, &bytes),
              READER_DAMAGED);
}

// A zip whose listing claims 1,000 bytes for a member of a megabyte of zeros gives 1,000
// bytes and says it is not whole; a copy the disk has no room for is not begun; a copy
// that is whole has the member's bytes and nothing is left of the others.
TEST_F(Reader, ABombGivesNoMoreThanItsListingClaims) {
    make_archive_entries(ArchiveKind::zip_7z, host_path('C', "BOMB.ZIP"), "",
                         {{"zeros.bin", std::string(1 << 20, '\0')}, {"ok.txt", "fine"}});
    std::string zip = read_all(host_path('C', "BOMB.ZIP"));
    // The uncompressed size of zeros.bin in its local header and its central directory.
    auto patch = [&](const char* signature, size_t at) {
        const size_t header = zip.find(std::string(signature, 4));
        ASSERT_NE(header, std::string::npos);
        const uint32_t claimed = 1000;
        for (int k = 0; k < 4; k++) zip[header + at + size_t(k)] = char(claimed >> (8 * k));
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    write_all(host_path('C', "BOMB.ZIP"), zip);

    Collected got;
    ASSERT_EQ(reader_list(dos("BOMB.ZIP").c_str(), collect, &got), READER_OK);
    uint64_t claimed = 0;
    for (const Row& r : got.rows) {
        if (std::get<0>(r) == "zeros.bin") claimed = std::get<1>(r);
    }
    EXPECT_EQ(claimed, 1000u);
    struct Count {
        uint64_t bytes = 0;
    } count;
    ReaderMember m;
    m.name = "zeros.bin";
    m.length = 1000;
    (void)reader_read(
        dos("BOMB.ZIP").c_str(), &m, 1,
        [](void* c, size_t, uint64_t, const void*, size_t size) {
            static_cast<Count*>(c)->bytes += size;
            return true;
        },
        &count);
    EXPECT_NE(m.result, READER_OK);
    EXPECT_LE(count.bytes, 1000u);
    EXPECT_LE(m.read, 1000u);

    const std::string copy = std::string(work_dir_1) + "\\COPY.BIN";
    EXPECT_EQ(reader_extract(dos("BOMB.ZIP").c_str(), "zeros.bin", 1000, copy.c_str()),
              READER_NOT_WHOLE);
    EXPECT_EQ(reader_extract(dos("BOMB.ZIP").c_str(), "ok.txt", uint64_t(1) << 60, copy.c_str()),
              READER_NOT_WHOLE);  // no disk holds that much: not begun
    std::string host;
    ASSERT_EQ(dos_host_path(work_dir_1, &host), 0);
    EXPECT_TRUE(fs::is_empty(host));
    ASSERT_EQ(reader_extract(dos("BOMB.ZIP").c_str(), "ok.txt", 4, copy.c_str()), READER_OK);
    EXPECT_EQ(read_all(host + "/COPY.BIN"), "fine");
}

// Members of several archives read side by side, as the content pass asks for them.
struct Wanted {
    const char* archive;
    std::vector<std::pair<std::string, uint64_t>> members;  // name, listed length
};

// One member's outcome: its result, the bytes read and (read whole) its bytes.
using Outcome = std::tuple<int16_t, uint64_t, std::string>;

bool append_to(void* context, size_t k, uint64_t, const void* data, size_t size) {
    (*static_cast<std::vector<std::string>*>(context))[k].append(static_cast<const char*>(data),
                                                                 size);
    return true;
}

// The outcomes of reading each archive on its own (reader_read, on this thread).
std::vector<std::vector<Outcome>> one_at_a_time(const std::vector<Wanted>& wanted) {
    std::vector<std::vector<Outcome>> out;
    for (const Wanted& w : wanted) {
        std::vector<ReaderMember> members(w.members.size());
        for (size_t k = 0; k < members.size(); k++) {
            members[k].name = w.members[k].first;
            members[k].length = w.members[k].second;
        }
        std::vector<std::string> bytes(members.size());
        (void)reader_read(("C:\\" + std::string(w.archive)).c_str(), members.data(), members.size(),
                          append_to, &bytes);
        out.emplace_back();
        for (size_t k = 0; k < members.size(); k++) {
            out.back().emplace_back(members[k].result, members[k].read,
                                    members[k].result == READER_OK ? bytes[k] : "");
        }
    }
    return out;
}

// The same read side by side; false (and every buffer left to the walks) when the workers
// were given up on.
struct SideBySide {
    bool kept = false;
    std::vector<std::vector<Outcome>> outcomes;
};
SideBySide side_by_side(const std::vector<Wanted>& wanted, bool (*poll)()) {
    std::vector<std::string> paths;
    std::vector<std::vector<ReaderMember>> members;
    std::vector<std::vector<ReaderBytes>> buffers;
    std::vector<std::vector<unsigned char*>> bytes;
    for (const Wanted& w : wanted) {
        paths.push_back("C:\\" + std::string(w.archive));
        members.emplace_back(w.members.size());
        buffers.emplace_back();
        bytes.emplace_back();
        for (size_t k = 0; k < w.members.size(); k++) {
            members.back()[k].name = w.members[k].first;
            members.back()[k].length = w.members[k].second;
            buffers.back().push_back(reader_bytes(w.members[k].second));
            bytes.back().push_back(buffers.back().back().get());
        }
    }
    std::vector<ReaderWalk> walks(wanted.size());
    for (size_t i = 0; i < walks.size(); i++) {
        walks[i].archive_path = paths[i].c_str();
        walks[i].members = members[i].data();
        walks[i].bytes = bytes[i].data();
        walks[i].count = members[i].size();
    }
    SideBySide got;
    got.kept = reader_read_side_by_side(walks.data(), walks.size(), poll);
    for (size_t i = 0; i < walks.size(); i++) {
        got.outcomes.emplace_back();
        for (size_t k = 0; k < members[i].size(); k++) {
            const ReaderMember& m = members[i][k];
            const char* data = reinterpret_cast<const char*>(bytes[i][k]);
            got.outcomes.back().emplace_back(
                m.result, m.read, m.result == READER_OK ? std::string(data, size_t(m.length)) : "");
        }
        if (!got.kept) {
            for (ReaderBytes& b : buffers[i]) (void)b.release();  // the walks' now
        }
    }
    return got;
}

bool esc_once_stuck() {
    return dos_stalled_workers() > 0;
}
// Esc once a worker is stuck; at the next poll, the workers told to stop, it is let go.
int g_esc_polls = 0;
bool esc_then_let_go() {
    if (g_esc_polls == 0 && dos_stalled_workers() == 0) return false;
    if (g_esc_polls++ == 0) return true;
    dos_release_stalls();
    return false;
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class ReaderSideBySide : public Reader {
   protected:
    void TearDown() override {
        dos_release_stalls();
        const int64_t until = now_ms() + 20000;
        while (dos_pool_abandoned_out() != 0 && now_ms() < until) usleep(2000);
        EXPECT_EQ(dos_pool_abandoned_out(), 0) << "a walk given up on never came back";
        Reader::TearDown();
    }

    // Good archives of each format, and damaged, cut, encrypted and missing ones, with the
    // members a pass would ask for: each name once or twice, some not held, some whose
    // listed length is not theirs.
    std::vector<Wanted> corpus() {
        std::string mixed;
        for (int i = 0; i < 300000; i++) mixed += char((i * 2654435761u) >> 24);
        const std::vector<ArchiveEntry> entries = {
            {"a.bin", mixed}, {"b.txt", "fine"}, {"deep/c.txt", std::string(70000, 'c')}};
        make_archive_entries(ArchiveKind::zip_7z, host_path('C', "GOOD.ZIP"), root_ + "/s1",
                             entries);
        make_archive_entries(ArchiveKind::seven_slt, host_path('C', "GOOD.7Z"), root_ + "/s2",
                             entries);
        make_archive_entries(ArchiveKind::tar, host_path('C', "GOOD.TAR"), root_ + "/s3", entries);
        ProcessResult gz =
            run_process({"/bin/gzip", "-n", "-k", host_path('C', "GOOD.TAR")}, {}, "");
        EXPECT_EQ(gz.exit_code, 0) << gz.err;
        fs::rename(host_path('C', "GOOD.TAR.gz"), host_path('C', "GOOD.TGZ"));
        const std::string whole = read_all(host_path('C', "GOOD.TGZ"));
        write_all(host_path('C', "CUT.TGZ"), whole.substr(0, whole.size() / 2));
        std::string noise;
        for (int i = 0; i < 5000; i++) noise += char(i * 7919 % 251);
        write_all(host_path('C', "NOISE.ZIP"), noise);
        write_file('C', "src/a.bin", mixed);
        ProcessResult zip = run_process(
            {"/usr/bin/zip", "-q", "-P", "SECRET", host_path('C', "LOCKED.ZIP"), "a.bin"}, {},
            host_path('C', "src"));
        EXPECT_EQ(zip.exit_code, 0) << zip.err;
        ProcessResult seven = run_process({"/usr/bin/7z", "a", "-bd", "-pSECRET", "-mhe=on",
                                           host_path('C', "HIDDEN.7Z"), "a.bin"},
                                          {}, host_path('C', "src"));
        EXPECT_EQ(seven.exit_code, 0) << seven.err;
        const uint64_t n = mixed.size();
        const std::vector<std::pair<std::string, uint64_t>> asked = {
            {"deep/c.txt", 70000}, {"a.bin", n}, {"b.txt", 4},
            {"a.bin", n},          {"b.txt", 3}, {"none.txt", 5}};
        return {{"GOOD.ZIP", asked},
                {"NOISE.ZIP", {{"a.bin", n}}},
                {"GOOD.7Z", asked},
                {"LOCKED.ZIP", {{"a.bin", n}}},
                {"GOOD.TGZ", asked},
                {"HIDDEN.7Z", {{"a.bin", n}}},
                {"CUT.TGZ", asked},
                {"GOOD.TAR", asked},
                {"MISSING.ZIP", {{"a.bin", n}}}};
    }
};

// Read side by side, by one worker or by several, the walks give what reading each archive
// on its own gives: the same results, bytes read and bytes, for good and bad archives alike.
TEST_F(ReaderSideBySide, GiveWhatOneArchiveAtATimeGives) {
    const std::vector<Wanted> wanted = corpus();
    const auto alone = one_at_a_time(wanted);
    // The corpus holds every outcome.
    std::set<int16_t> results;
    for (const auto& walk : alone) {
        for (const Outcome& o : walk) results.insert(std::get<0>(o));
    }
    EXPECT_EQ(results, (std::set<int16_t>{READER_OK, READER_CANT_OPEN, READER_DAMAGED,
                                          READER_ENCRYPTED, READER_NOT_WHOLE, READER_MISSING}));
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        dos_side_set_workers(workers);
        const SideBySide got = side_by_side(wanted, nullptr);
        EXPECT_TRUE(got.kept);
        EXPECT_EQ(dos_side_last_workers(), workers);
        for (size_t i = 0; i < wanted.size(); i++) {
            EXPECT_EQ(got.outcomes[i], alone[i]) << wanted[i].archive;
        }
    }
}

// Esc while a walk's worker is held before it begins: answered (the worker let go once told
// to stop), the walks stop at once and what they read is what one at a time reads, the rest
// READER_STOPPED; unanswered (the worker stuck in the kernel), the read ends all the same,
// every member READER_STOPPED, and the buffers go with the stuck worker once it comes back.
TEST_F(ReaderSideBySide, EscStopsTheWalksAndAStuckOneIsLeftBehind) {
    const std::vector<Wanted> wanted = corpus();
    const auto alone = one_at_a_time(wanted);
    dos_side_set_workers(2);
    {
        g_esc_polls = 0;
        dos_inject_stall("side");
        const DosAbandoned before = dos_abandoned();
        const SideBySide got = side_by_side(wanted, esc_then_let_go);
        EXPECT_TRUE(got.kept);
        EXPECT_EQ(dos_abandoned().workers, before.workers);
        int stopped = 0;
        for (size_t i = 0; i < wanted.size(); i++) {
            for (size_t k = 0; k < wanted[i].members.size(); k++) {
                if (std::get<0>(got.outcomes[i][k]) == READER_STOPPED) {
                    stopped++;
                } else {
                    EXPECT_EQ(got.outcomes[i][k], alone[i][k]) << wanted[i].archive << k;
                }
            }
        }
        EXPECT_GT(stopped, 0);
    }
    {
        dos_inject_stall("side");
        const DosAbandoned before = dos_abandoned();
        const SideBySide got = side_by_side(wanted, esc_once_stuck);
        EXPECT_FALSE(got.kept);
        EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
        for (const auto& walk : got.outcomes) {
            for (const Outcome& o : walk) EXPECT_EQ(std::get<0>(o), READER_STOPPED);
        }
    }
}

// The ready laws read in-process and keep their programs for deleting and adding; a law
// typed with programs does not read in-process.
TEST_F(Reader, TheReadyLawsReadInProcess) {
    laws_set_ready("Z:\\USR\\BIN");
    for (int law = 0; law < 6; law++) {
        SCOPED_TRACE(settings().archive_laws[law].type_name);
        EXPECT_TRUE(law_reads_in_process(law));
        EXPECT_FALSE(reader_named(settings().archive_laws[law].delete_program));
        EXPECT_FALSE(reader_named(settings().archive_laws[law].add_program));
    }
    EXPECT_FALSE(law_reads_in_process(6));
    set_archive_law(1, ArchiveKind::tar, "TAR");
    EXPECT_FALSE(law_reads_in_process(1));
    EXPECT_FALSE(law_reads_in_process(-1));
    EXPECT_FALSE(law_reads_in_process(ARCHIVE_LAW_COUNT));
}

}  // namespace
