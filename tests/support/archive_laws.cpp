/*
 * Fills archive laws in the shared settings and builds the zip, 7z and tar archives those laws are
 * run against. A law goes through one path: the host program becomes a DOS path, the options are
 * copied in, and the copied options are converted to a template plus an order value. Archives are
 * made by running external tools and checking that they exit with 0. The ASSERT checks leave only
 * the helper they stand in, so a caller goes on after a failure unless it tests for one.
 */
#include "support/archive_laws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "support/process.h"

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function,
// and this one returns the path.
std::string dos_program(const char* host) {
    std::string dos;
    EXPECT_EQ(dos_path_from_host(host, &dos), 0) << host;
    return dos;
}

// The length must stay strictly below MAX_LAW_TEXT, which leaves a byte for the terminating zero.
// A text that is too long is not copied and the field keeps what it held.
void set_text(char* field, const std::string& text) {
    ASSERT_LT(text.size(), MAX_LAW_TEXT) << text;
    std::strcpy(field, text.c_str());
}

// The options must be in params before convert_template reads them from there. Its result is
// narrowed to 16 bits with the sign pattern kept, so -1 would be stored as 0xFFFF.
void set_law_texts(char* program, char* params, char* templ, uint16_t* order, const char* host,
                   const char* typed, int required) {
    set_text(program, dos_program(host));
    set_text(params, typed);
    *order = uint16_t(int16_t(convert_template(templ, params, required)));
}

}  // namespace

// The whole law is zeroed first, so nothing from an earlier kind remains. The initial values are
// those of zip_l, and each case changes only what differs: zip_7z swaps the lister but still
// deletes with zip. List options hold just %1 and pass 1 as required; extract and delete options
// hold %1 and %2 and pass 2.
void set_archive_law(int index, ArchiveKind kind, const char* ext) {
    ArchiveLaw& law = settings().archive_laws[index];
    std::memset(&law, 0, sizeof law);
    std::strcpy(law.type_name, "TEST");
    std::strcpy(law.name_mask, "????????");
    std::strcpy(law.ext_mask, ext);
    law.enabled = 1;
    const char* list = "-l %1";
    const char* lister = "/usr/bin/unzip";
    const char* extractor = "/usr/bin/7z";
    const char* extract = "e -y -spd %1 -- %2";
    const char* deleter = "/usr/bin/zip";
    const char* remove = "-d -nw %1 -- %2";
    switch (kind) {
        case ArchiveKind::zip_l:
            break;
        case ArchiveKind::zip_v:
            list = "-v %1";
            break;
        case ArchiveKind::zip_7z:
            lister = "/usr/bin/7z";
            list = "l -slt -spd %1";
            break;
        case ArchiveKind::seven_l:
        case ArchiveKind::seven_slt:
            lister = "/usr/bin/7z";
            list = kind == ArchiveKind::seven_l ? "l %1" : "l -slt -spd %1";
            deleter = "/usr/bin/7z";
            remove = "d -spd %1 -- %2";
            break;
        case ArchiveKind::tar:
            lister = extractor = deleter = "/usr/bin/tar";
            list = "-tvf %1";
            // The greedy transform drops everything up to the last slash, so "./d/x.txt" is
            // extracted as "x.txt". With --no-unquote a backslash in a name stays a plain
            // character, and "--" lets a name begin with a dash.
            extract = "-xf %1 --no-unquote --xform=s:.*/:: -- %2";
            remove = "--delete -f %1 --no-unquote -- %2";
            break;
    }
    set_law_texts(law.list_program, law.list_params, law.list_template, &law.list_order, lister,
                  list, 1);
    set_law_texts(law.extract_program, law.extract_params, law.extract_template, &law.extract_order,
                  extractor, extract, 2);
    set_law_texts(law.delete_program, law.delete_params, law.delete_template, &law.delete_order,
                  deleter, remove, 2);
}

// Replaces only the extract part of the law. Call it after set_archive_law, which would otherwise
// wipe the change.
void set_extract_law(int index, const char* program, const char* params) {
    ArchiveLaw& law = settings().archive_laws[index];
    set_law_texts(law.extract_program, law.extract_params, law.extract_template, &law.extract_order,
                  program, params, 2);
}

void make_archive(ArchiveKind kind, const std::string& archive, const std::string& from,
                  const std::vector<std::string>& members) {
    std::vector<std::string> argv;
    switch (kind) {
        case ArchiveKind::zip_l:
        case ArchiveKind::zip_v:
        case ArchiveKind::zip_7z:
            argv = {"/usr/bin/zip", "-q", archive, "--"};
            break;
        case ArchiveKind::seven_l:
        case ArchiveKind::seven_slt:
            argv = {"/usr/bin/7z", "a", "-bd", "-spd", archive, "--"};
            break;
        case ArchiveKind::tar:
            argv = {"/usr/bin/tar", "-cf", archive, "--no-unquote", "--"};
            break;
    }
    // The tools run inside from, so relative members resolve there; for tar, "a.txt" is passed and
    // stored as "./a.txt".
    for (const std::string& m : members) argv.push_back(kind == ArchiveKind::tar ? "./" + m : m);
    ProcessResult r = run_process(argv, {}, from);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}

namespace {

// python3 kind archive (name link data)...: a zip or tar archive of exactly those entries.
const char* const ENTRIES_SCRIPT = R"(import io, sys, tarfile, time, zipfile
kind, path, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
items = [rest[i:i + 3] for i in range(0, len(rest), 3)]
def raw(text):
    return text.encode('utf-8', 'surrogateescape')
if kind == 'zip':
    with zipfile.ZipFile(path, 'w') as z:
        for name, link, data in items:
            info = zipfile.ZipInfo(name, time.localtime()[:6])
            info.create_system = 3
            info.external_attr = (0o120777 if link == '1' else 0o100644) << 16
            z.writestr(info, raw(data))
else:
    with tarfile.open(path, 'w', format=tarfile.GNU_FORMAT) as t:
        for name, link, data in items:
            info = tarfile.TarInfo(name)
            info.mtime = int(time.time())
            if link == '1':
                info.type = tarfile.SYMTYPE
                info.linkname = data
                t.addfile(info)
            else:
                info.size = len(raw(data))
                t.addfile(info, io.BytesIO(raw(data)))
)";

}  // namespace

void make_archive_entries(ArchiveKind kind, const std::string& archive, const std::string& scratch,
                          const std::vector<ArchiveEntry>& entries) {
    namespace fs = std::filesystem;
    if (kind != ArchiveKind::seven_l && kind != ArchiveKind::seven_slt) {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "python3",
                                         "-c",
                                         ENTRIES_SCRIPT,
                                         kind == ArchiveKind::tar ? "tar" : "zip",
                                         archive};
        for (const ArchiveEntry& e : entries) {
            // Three arguments per entry, in the order in which the script slices them: name, link
            // flag, data.
            argv.insert(argv.end(), {e.name, e.link ? "1" : "0", e.data});
        }
        ProcessResult r = run_process(argv, {}, "");
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        return;
    }
    fs::create_directories(scratch);
    // A name that is also a folder of other entries ("d" beside "d/x") cannot be a file in
    // scratch beside that folder.
    auto holds_others = [&](const std::string& name) {
        // For "d", the entry "d/x" matches because its first two characters are "d/", while "dx"
        // does not.
        return std::any_of(entries.begin(), entries.end(), [&](const ArchiveEntry& o) {
            return o.name.size() > name.size() &&
                   o.name.compare(0, name.size() + 1, name + "/") == 0;
        });
    };
    std::vector<std::string> files;
    for (const ArchiveEntry& e : entries) {
        // Names like these can't be created as files under scratch, so each gets its own 7z run
        // that adds to the same archive. Data and names travel as positional parameters, which
        // keeps the shell from interpreting quotes or dollar signs in them.
        if (e.name[0] == '/' || e.name.find("..") != std::string::npos || holds_others(e.name)) {
            // 7z keeps the name of standard input as it is given.
            ProcessResult r = run_process(
                {"/bin/sh", "-c", "printf %s \"$1\" | /usr/bin/7z a -bd -si\"$2\" \"$3\"", "sh",
                 e.data, e.name, archive},
                {}, scratch);
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
            continue;
        }
        const fs::path file = fs::path(scratch) / e.name;
        fs::create_directories(file.parent_path());
        if (e.link) {
            fs::create_symlink(e.data, file);
        } else {
            // The temporary stream closes at the end of this statement, so the contents are on
            // file before 7z reads them.
            std::ofstream(file, std::ios::binary) << e.data;
        }
        files.push_back(e.name);
    }
    // Without -snl 7z would follow the symlinks and store their targets' contents; -spd keeps
    // wildcard characters in names literal.
    std::vector<std::string> argv = {"/usr/bin/7z", "a", "-bd", "-snl", "-spd", archive, "--"};
    argv.insert(argv.end(), files.begin(), files.end());
    ProcessResult r = run_process(argv, {}, scratch);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}
