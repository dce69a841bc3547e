// The real names of archive members.
//
// The file list shows a member under an 8.3 name made by the same alias function as host
// names, unique in its directory record (the archive's, or that of a directory inside
// it). The archive programs need the name as the archive knows it ("dir/sub/My File.txt"):
// it is kept here, in the fifth store member_store, per directory record and sorted by
// the 8.3 name, so a member is found again by the two things its FileRecord holds.
//
// Contract:
// - member_names_add writes the names of one directory record's members in one go (each
//   directory record gets one call); member_name finds one by binary search.
// - Records of member_store are multiples of 16 bytes, so the sorted entries of a
//   directory lie one after another and never cross a page.
// - member_names_clear empties the store (file_list_clear calls it).
// - A member whose name is also a folder of other members of its archive ("d" beside
//   "d/x") is marked: extracting "d" with tar or 7z writes "d/x" over its copy too, and
//   their delete programs take "d" with everything under it. Such a member is never
//   extracted (member_extract gives MEMBER_ALSO_FOLDER) nor deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scan/records.h"

// The store's handle, kept by the module: file_list_create_stores makes the store and sets
// it, -1 before and after (file_list_close_stores, members_reset).
int16_t member_store();
void member_store_set(int16_t store);

inline constexpr size_t MEMBER_NAME_MAX = 1024;  // longer member names are not recorded

// Member k of a directory: its 8.3 name (as in its FileRecord), its real name, and whether
// that name is also a folder of other members of the archive.
using MemberNameSource =
    std::function<void(size_t k, const char** alias, std::string_view* name, bool* folder)>;

// Writes the names of the count members of directory record dir (given in any order).
// 0, or -1 when a record could not be written.
int member_names_add(VmHandle dir, size_t count, const MemberNameSource& member);
// The real name of the member called alias in directory record dir, and (when folder is
// given) whether it is also a folder of other members. 0 found, -1 not.
int member_name(VmHandle dir, const char* alias, std::string* out, bool* folder = nullptr);
void member_names_clear();
void members_reset();  // the ranges forgotten and no store (tests)

// Where a member lives: the archive's path as its DirRecord chain names it (with its
// trailing backslash; DIR_PATH_BUF bytes) and the member's real name. 0, or -1 when the
// record is no archive member or its name is not known. folder, when given, tells a member
// whose name is also a folder of other members.
int member_source(const FileRecord& record, char* archive_path, std::string* member,
                  bool* folder = nullptr);
// member_extract: the member's name is also a folder of other members; nothing ran.
inline constexpr int MEMBER_ALSO_FOLDER = 5;
// Extracts the member of record into work_dir with its archive's extraction program
// (output captured), as the content comparison needs it: out (PATH_BUF bytes) receives the
// path of the copy ("" when the run made none), which the caller removes with
// remove_temp_file. Returns the run_program result (0 ran, 1 no memory, 2 could not run or
// the member is unknown), ARCHIVE_REFUSED (its name would reach the program as an option),
// ARCHIVE_NOT_WHOLE (the program failed, or the copy is not as long as the record says) or
// MEMBER_ALSO_FOLDER.
int member_extract(const FileRecord& record, const char* work_dir, char* out);
