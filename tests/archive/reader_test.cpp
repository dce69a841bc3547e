// The in-process reader: its listings against those of the programs' laws, damaged,
// truncated, encrypted and bomb archives, and member bytes read and copied.
#include "archive/reader.h"

#include <gtest/gtest.h>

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
