// What the scan leaves out on purpose: files outside a size range, host paths that match
// an exclude pattern, hidden files and folders, empty files.
//
// Contract:
// - The filters are set for the run from the user's settings file (scan_filters_load, the
//   keys min_size, max_size, exclude, hidden, empty) and then from the command line, which
//   comes second and wins.
// - An exclude pattern is a glob (fnmatch, '*' crossing '/'): one holding a '/' is matched
//   against a file's or folder's whole host path, one without against its host name. An
//   excluded folder is not entered.
// - Hidden: a host name that begins with '.'. With hidden files out such a folder is not
//   entered either.
// - Sizes are counted in bytes; members of archives are held to the size range and to the
//   empty rule too (by their listed length), and to nothing else.
// - Each file or folder left out is counted by reason in the scan's left-out counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScanFilters {
    uint64_t min_size = 0;
    uint64_t max_size = UINT64_MAX;
    std::vector<std::string> excludes;
    bool hidden = true;  // hidden files and folders are scanned
    bool empty = true;   // empty files are recorded
};
ScanFilters& scan_filters();
void scan_filters_reset();

// "1500", "10K", "2M", "1G", "1T" (decimal, as ZEP shows sizes; "k" too). False for
// anything else.
bool scan_filters_parse_size(const char* text, uint64_t* bytes);
// Reads the filters of the user's settings file. A value it cannot read is left out, and
// the key is named in *bad (may be null).
void scan_filters_load(std::string* bad);

enum class FilterVerdict { keep, size, excluded, hidden, empty };
// The verdict on a file of the given host name and length; host_dir is the host path of
// its folder ("" when not known: then only name patterns apply).
FilterVerdict scan_filter_file(std::string_view host_name, const std::string& host_dir,
                               uint64_t size);
// The same for a member of an archive, by its listed length.
FilterVerdict scan_filter_member(uint64_t size);
// The verdict on a folder of the given host name in host_dir: keep, excluded or hidden.
FilterVerdict scan_filter_folder(std::string_view host_name, const std::string& host_dir);
// True when a host path or name is needed to judge a file (there are exclude patterns).
bool scan_filters_need_paths();
