// Corpus generator of the side-by-side benchmark (bench/side_by_side.sh). Every corpus is
// rebuilt byte for byte from its seed, so runs on different days compare the same trees.
//
//   corpus mixed DIR [SEED]   50,000 files in 2,500 folders, about 1.5 GB, ~3,000 groups
//   corpus same DIR [SEED]    3,030 files of 64 KiB (one length), 30 equal pairs; the others
//                             differ from each other only in their last 8 bytes
//   corpus big DIR [SEED]     12 files of 64 MiB (one length), 3 equal pairs
//   corpus tiny DIR [COUNT]   COUNT (default 2,000,000) files of 1..4 bytes in folders of
//                             1,000, for the memory run
//   corpus small DIR [COUNT]  COUNT (default 1,000,000) files of 64..4,096 random bytes in
//                             folders of 1,000, 0.5% of them copies, for the per-file cost
//   corpus huge DIR [COUNT]   COUNT (default 1,000,000) empty files in one folder
//   corpus scattered DIR [SEED]  50,000 files in 2,500 folders nested up to 6 deep, long
//                             lower-case photo and document names, 8% copies of files
//                             anywhere in the tree, 10% same-size siblings one byte apart
//   corpus home DIR [SEED]    a home folder: 3,410 files in 170 folders (5% copies), and
//                             DIR/PACK.txt naming 40 backups of some of its folders to make
//                             ("zip|tgz|7z ARCHIVE FOLDER" a line; bench/archive_home.sh
//                             packs them with zip, tar and 7z)
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

void make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void write_bytes(const std::string& path, const char* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

struct Original {
    size_t size;
    uint64_t seed;
};

// 2,500 folders of 20 files: 58% sizes drawn log-uniform from 1 KiB to 256 KiB (nearly all
// unique), 36% one of 1,200 common sizes with contents of their own (equal lengths, unequal
// contents: the case a fingerprint must settle), 6% copies of a recent file.
void mixed(const std::string& root, uint64_t seed) {
    Rng rng{seed};
    std::vector<size_t> common(1200);
    for (auto& s : common) s = 512 + rng.next() % 60000;
    std::vector<Original> recent(512);
    uint32_t originals = 0;
    std::vector<char> buf;
    uint32_t made = 0;
    for (uint32_t t = 0; t < 50; t++) {
        const std::string top = root + "/T" + std::to_string(t);
        make_dir(top);
        for (uint32_t d = 0; d < 50; d++) {
            const std::string dir = top + "/S" + std::to_string(d);
            make_dir(dir);
            for (uint32_t k = 0; k < 20; k++, made++) {
                const uint32_t kind = uint32_t(rng.next() % 100);
                Original o{};
                bool copy = false;
                if (kind < 6 && originals > 0) {
                    o = recent[rng.next() % (originals < 512 ? originals : 512)];
                    copy = true;
                } else if (kind < 42) {
                    o.size = common[rng.next() % common.size()];
                } else {
                    o.size = size_t(std::pow(2.0, 10.0 + rng.unit() * 7.0));
                }
                if (!copy) o.seed = seed * 1000003ull + made;
                fill_random(&buf, o.size, o.seed);
                char name[32];
                std::snprintf(name, sizeof name, "/F%06u.DAT", made);
                write_bytes(dir + name, buf.data(), buf.size());
                if (!copy) recent[originals++ % 512] = o;
            }
        }
    }
}

// Folders as a user's photo and document tree has them: each hangs below a folder made
// before it (up to 6 deep), so copies and originals lie far apart in the walk.
void scattered(const std::string& root, uint64_t seed) {
    static const char* const WORDS[] = {"photos",         "summer trip",  "family",   "scans",
                                        "documents",      "invoices",     "projects", "old backup",
                                        "camera uploads", "holiday 2019", "reports",  "drafts",
                                        "archive",        "music notes",  "receipts", "wedding",
                                        "kids school",    "work papers",  "misc",     "exports"};
    constexpr size_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];
    Rng rng{seed};
    struct Folder {
        std::string path;
        int depth;
    };
    std::vector<Folder> folders;
    for (uint32_t f = 0; f < 2500; f++) {
        std::string parent = root;
        int depth = 1;
        if (f >= 20) {
            // A parent at most 5 deep, so no folder is deeper than 6.
            for (;;) {
                const Folder& p = folders[rng.next() % folders.size()];
                if (p.depth <= 5) {
                    parent = p.path;
                    depth = p.depth + 1;
                    break;
                }
            }
        }
        char name[80];
        std::snprintf(name, sizeof name, "/%s %u", WORDS[rng.next() % WORD_COUNT], f);
        folders.push_back(Folder{parent + name, depth});
        make_dir(folders.back().path);
    }
    std::vector<Original> originals;
    std::vector<char> buf;
    for (uint32_t made = 0; made < 50000; made++) {
        const Folder& folder = folders[made / 20];
        const uint32_t kind = uint32_t(rng.next() % 100);
        Original o{};
        size_t flip = SIZE_MAX;
        if (kind < 8 && !originals.empty()) {
            o = originals[rng.next() % originals.size()];  // a copy of a file anywhere
        } else if (kind < 18 && made % 20 != 0) {
            o = originals.back();  // a sibling of the last file: same size, one byte apart
            flip = size_t(rng.next() % o.size);
        } else {
            const bool photo = rng.next() % 2 == 0;
            o.size = size_t(std::pow(2.0, (photo ? 13.0 : 10.0) + rng.unit() * 5.0));
            o.seed = seed * 1000003ull + made;
            originals.push_back(o);
        }
        fill_random(&buf, o.size, o.seed);
        if (flip != SIZE_MAX) buf[flip] = char(buf[flip] ^ 0x5A);
        char name[96];
        switch (made % 4) {
            case 0:
                std::snprintf(name, sizeof name, "/img_2019%04u_%06u.jpg", made % 1231, made);
                break;
            case 1:
                std::snprintf(name, sizeof name, "/scan of %s page %u.png",
                              WORDS[made % WORD_COUNT], made);
                break;
            case 2:
                std::snprintf(name, sizeof name, "/quarterly report %u final version.pdf", made);
                break;
            default:
                std::snprintf(name, sizeof name, "/notes about %s %u.txt",
                              WORDS[(made / 7) % WORD_COUNT], made);
                break;
        }
        write_bytes(folder.path + name, buf.data(), buf.size());
    }
}

void same(const std::string& root, uint64_t seed) {
    constexpr size_t SIZE = 64 * 1024;
    std::vector<char> buf;
    fill_random(&buf, SIZE, seed);
    for (uint32_t i = 0; i < 3030; i++) {
        const std::string dir = root + "/D" + std::to_string(i / 100);
        make_dir(dir);
        // Files 2k and 2k+1 (k < 30) are equal pairs; every other file is unique.
        const uint64_t id = i < 60 ? i / 2 : i;
        const uint64_t tail = 0x5A5A000000000000ull + id;
        std::memcpy(buf.data() + SIZE - 8, &tail, 8);
        char name[32];
        std::snprintf(name, sizeof name, "/S%05u.BIN", i);
        write_bytes(dir + name, buf.data(), SIZE);
    }
}

void big(const std::string& root, uint64_t seed) {
    constexpr size_t SIZE = 64u * 1024 * 1024;
    std::vector<char> buf;
    for (uint32_t i = 0; i < 12; i++) {
        // Files 0..5 are three equal pairs (0=1, 2=3, 4=5); 6..11 are unique.
        const uint64_t id = i < 6 ? i / 2 : i;
        fill_random(&buf, SIZE, seed * 100 + id);
        char name[32];
        std::snprintf(name, sizeof name, "/B%02u.BIN", (i * 7) % 12);
        write_bytes(root + name, buf.data(), SIZE);
    }
}

void tiny(const std::string& root, uint32_t count) {
    const char data[4] = {'a', 'b', 'c', 'd'};
    std::string dir;
    for (uint32_t i = 0; i < count; i++) {
        if (i % 1000 == 0) {
            dir = root + "/D" + std::to_string(i / 1000);
            make_dir(dir);
        }
        char name[32];
        std::snprintf(name, sizeof name, "/T%07u", i);
        write_bytes(dir + name, data, 1 + i % 4);
    }
}

// COUNT files of random bytes and random lengths from 64 to 4,096 in folders of 1,000; 0.5%
// are copies of an earlier file.
void small(const std::string& root, uint32_t count) {
    Rng rng{count};
    std::vector<Original> made;
    std::vector<char> buf;
    std::string dir;
    for (uint32_t i = 0; i < count; i++) {
        if (i % 1000 == 0) {
            dir = root + "/D" + std::to_string(i / 1000);
            make_dir(dir);
        }
        Original o{};
        if (!made.empty() && rng.next() % 1000 < 5) {
            o = made[rng.next() % made.size()];
        } else {
            o.size = 64 + size_t(rng.next() % 4033);
            o.seed = rng.next();
            if (made.size() < 100000) made.push_back(o);
        }
        buf.resize(o.size);
        Rng content{o.seed};
        for (size_t k = 0; k < o.size; k++) buf[k] = char(content.next() >> 56);
        char name[32];
        std::snprintf(name, sizeof name, "/S%07u.bin", i);
        write_bytes(dir + name, buf.data(), buf.size());
    }
}

void huge(const std::string& root, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/H%07u.DAT", i);
        write_bytes(root + name, nullptr, 0);
    }
}

}  // namespace

// A home folder of documents, photos and code, and the backups to pack of 40 of its
// folders (a third each as .zip, .tar.gz and .7z) into DIR/backups.
void home(const std::string& root, uint64_t seed) {
    Rng rng{seed};
    const char* tops[] = {"Documents", "Photos", "Music", "code", "Downloads"};
    std::vector<Original> recent;
    std::vector<std::string> folders;
    std::vector<char> buf;
    uint32_t made = 0;
    for (uint32_t t = 0; t < 5; t++) {
        const std::string top = root + "/" + tops[t];
        make_dir(top);
        for (uint32_t d = 0; d < 34; d++) {
            const std::string dir = top + "/f" + std::to_string(d);
            make_dir(dir);
            folders.push_back(dir);
            for (uint32_t k = 0; k < 20 + (d % 5 == 0 ? 1 : 0) && made < 3410; k++, made++) {
                Original o{};
                if (!recent.empty() && rng.next() % 100 < 5) {
                    o = recent[rng.next() % recent.size()];
                } else {
                    o.size = size_t(200 * std::pow(10000.0, double(rng.next() % 1000) / 1000.0));
                    o.seed = rng.next();
                    recent.push_back(o);
                }
                buf.resize(o.size);
                Rng content{o.seed};
                for (size_t i = 0; i < o.size; i++) buf[i] = char(content.next() >> 56);
                write_bytes(dir + "/file" + std::to_string(k) + ".dat", buf.data(), buf.size());
            }
        }
    }
    make_dir(root + "/backups");
    std::string pack;
    const char* kinds[] = {"zip", "tgz", "7z"};
    const char* exts[] = {".zip", ".tar.gz", ".7z"};
    for (uint32_t b = 0; b < 40; b++) {
        const std::string& folder = folders[size_t(rng.next() % folders.size())];
        pack += std::string(kinds[b % 3]) + " " + root + "/backups/backup" + std::to_string(b) +
                exts[b % 3] + " " + folder + "\n";
    }
    write_bytes(root + "/PACK.txt", pack.data(), pack.size());
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s mixed|same|big|tiny|small|huge|scattered|home DIR [SEED|COUNT]\n",
                     argv[0]);
        return 1;
    }
    const std::string kind = argv[1];
    const std::string root = argv[2];
    make_dir(root);
    const uint64_t arg = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    if (kind == "mixed") {
        mixed(root, arg != 0 ? arg : 12345);
    } else if (kind == "same") {
        same(root, arg != 0 ? arg : 99);
    } else if (kind == "big") {
        big(root, arg != 0 ? arg : 7);
    } else if (kind == "scattered") {
        scattered(root, arg != 0 ? arg : 4242);
    } else if (kind == "home") {
        home(root, arg != 0 ? arg : 3450);
    } else if (kind == "huge") {
        huge(root, arg != 0 ? uint32_t(arg) : 1000000);
    } else if (kind == "small") {
        small(root, arg != 0 ? uint32_t(arg) : 1000000);
    } else if (kind == "tiny") {
        tiny(root, arg != 0 ? uint32_t(arg) : 2000000);
    } else {
        std::fprintf(stderr, "unknown corpus %s\n", kind.c_str());
        return 1;
    }
    return 0;
}
