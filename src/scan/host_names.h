// The host names of the scanned files and directories, as their directories hold them (the
// file list shows 8.3 names, which a long or lower-case host name does not give back), so
// that a recorded file is reached again by its host path without reading any directory.
//
// Contract:
// - host_name_store holds the names: records of 16-byte units (a two-byte length, then the
//   bytes), never across a page; handle 0 is a filler, so 0 names no record. A name that
//   is the record's 8.3 name byte for byte is not written: HOST_NAME_AS_DOS stands for it.
// - A file's name handle sits in its identity entry (file_ids.h), so it travels with the
//   record through the run sort. A directory's sits in dir_name_store, four bytes at 4 x
//   the DirRecord's ordinal (dir_record_ordinal); 0 there: not known (directories inside
//   archives, records made without a search).
// - host_names_clear empties both (file_list_clear calls it). Without the stores every
//   call does nothing and no host path is known.
#pragma once

#include <string>
#include <string_view>

#include "scan/records.h"

// The stores' handles, kept by the module: file_list_create_stores makes the stores and
// sets them, -1 before and after (file_list_close_stores, host_names_reset).
int16_t host_name_store();
int16_t dir_name_store();
void host_names_set_stores(int16_t names, int16_t dir_names);

inline constexpr VmHandle HOST_NAME_AS_DOS = 1;

// Keeps a host name whose 8.3 name is dos_name (up to 12 characters, maybe without its
// zero): the handle for the identity entry or the directory's entry, 0 when it could not
// be kept.
VmHandle host_name_add(std::string_view host, const char* dos_name);
// The host name of directory record dir.
void dir_host_name_record(VmHandle dir, std::string_view host);
// The host path of the directory record dir: its drive's root and the host names of the
// directories down to it. False when one of them is not known.
bool dir_host_path(VmHandle dir, std::string* host);
// One level of dir_host_path: the host name of directory record dir, its parent in *parent;
// for a drive's root, the drive's host root, *parent 0. False when it is not known.
bool dir_host_step(VmHandle dir, VmHandle* parent, std::string* text);
// The host name of the plain file of FileRecord handle record (whose record is r).
bool record_host_name(VmHandle record, const FileRecord& r, std::string* name);
// The host name of name handle name (from file_id_name) of a file whose 8.3 name is
// dos_name (up to 12 characters, maybe without its zero). False when it is not known.
bool host_name_read(VmHandle name, const char* dos_name, std::string* out);
// The host path of the plain file of FileRecord handle record. False for an archive
// member or a record whose names are not all known.
bool record_host_path(VmHandle record, std::string* host);
void host_names_clear();
void host_names_reset();  // no stores (tests)
