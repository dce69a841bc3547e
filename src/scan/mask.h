// The scan mask: which file names the scan records.
#pragma once

#include <cstdint>

extern char mask_text[13];         // as entered, at most 12 characters; "*.*" at start
extern char mask_name_pattern[9];  // "????????" at start
extern char mask_ext_pattern[4];   // "???" at start
extern int16_t mask_matches_all;   // 1 at start

// Characters a mask may hold, and the characters of the mask dialog's field.
extern const char MASK_CHARS[];        // 53 characters
extern const char MASK_FIELD_CHARS[];  // MASK_CHARS then . * \ :

// 0 invalid, 1 valid, 2 valid and matching every name; outputs written for 1 and 2.
int mask_parse(const char* mask, char* name_pattern, char* ext_pattern);
// 1 when name matches the two patterns ('?' = any character or none at the end).
int mask_match(const char* name, const char* name_pattern, const char* ext_pattern);
// The short 8.3 form of a host name with a double extension ("backup.tar.gz"), which the
// archive definitions' masks are matched against as well as the DOS name: the part before
// the name's first dot (its first 8 characters), a dot, the first letter of the first extension
// and the first two of the last ("BACKUP.TGZ"; .tar.bz2 gives TBZ, .tar.xz TXZ), upper
// case. Both extensions are letters and digits, the first at most 3 long. out holds 13
// bytes. 1 written, 0 when the name has no such double extension.
int mask_double_extension(const char* host_name, char* out);
// Applies a mask_parse result to the global mask (1: copy, clear all; 2: copy, set all).
void mask_apply(const char* mask, int parse_result);
void mask_reset();
