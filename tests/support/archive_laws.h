// Archive definitions for the real zip, 7z and tar programs, and archives made by them.
//
// The laws are the ones the README gives. Programs are named by their DOS paths (through
// the drive that maps "/"), as the editors' program search stores them.
#pragma once

#include <string>
#include <vector>

enum class ArchiveKind { zip_l, zip_v, seven_l, seven_slt, tar };

// Fills archive_laws[index] for the kind, enabled, matching extension ext ("ZIP").
void set_archive_law(int index, ArchiveKind kind, const char* ext);
// Makes an archive at host path `archive` from the files of host directory `from`
// (relative names, as given in `members`, taken literally). The tar archive names its
// members "./x".
void make_archive(ArchiveKind kind, const std::string& archive, const std::string& from,
                  const std::vector<std::string>& members);
