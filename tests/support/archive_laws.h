// Archive definitions for the real zip, 7z and tar programs, and archives made by them.
//
// The laws are the ones the README gives (zip_7z is its zip row; zip_l and zip_v list with
// unzip, for the shapes of its listings). Programs are named by their DOS paths (through
// the drive that maps "/"), as the editors' program search stores them.
#pragma once

#include <string>
#include <vector>

enum class ArchiveKind { zip_l, zip_v, zip_7z, seven_l, seven_slt, tar };

// Fills settings().archive_laws[index] for the kind, enabled, matching extension ext ("ZIP").
void set_archive_law(int index, ArchiveKind kind, const char* ext);
// Sets the extract law of settings().archive_laws[index]: the program by host path, and its Opts.
void set_extract_law(int index, const char* program, const char* params);
// Makes an archive at host path `archive` from the files of host directory `from`
// (relative names, as given in `members`, taken literally). The tar archive names its
// members "./x".
void make_archive(ArchiveKind kind, const std::string& archive, const std::string& from,
                  const std::vector<std::string>& members);

// One entry of an archive made by make_archive_entries.
struct ArchiveEntry {
    std::string name;  // exactly as the archive holds it: "-d/x", "../up.txt", "/abs.txt"
    std::string data;  // the contents, or a link's target
    bool link = false;
};
// Makes an archive at host path `archive` that holds exactly these entries under these
// names, whatever they hold (a leading '-', '/' or "../", wildcards, newlines) and links:
// zip and tar archives through python3's zipfile and tarfile, 7z archives by 7z from files
// made in the folder scratch (a name with a leading '/' or a "..", or one that is also a
// folder of other entries, is added from standard input, which 7z stores as given).
void make_archive_entries(ArchiveKind kind, const std::string& archive, const std::string& scratch,
                          const std::vector<ArchiveEntry>& entries);
