// DOS 8.3 names for host names: pure functions, no host calls.
//
// Contract:
// - A host name whose upper-case form is a valid 8.3 name keeps that form; any other name
//   gets an alias that depends on the host name alone (and on a bump count that resolves
//   clashes inside one directory): a prefix of up to two valid characters of the base, '~',
//   five base-32 hash characters (25 bits) and up to three valid characters of the extension.
// - dos_assign_names gives every entry of one directory a distinct DOS name; the caller
//   passes the host names sorted by byte order, which makes the result deterministic.
// - Names written into char[13] buffers are zero-terminated, at most 12 characters.
// - FCB forms are 11 characters: 8 of name, 3 of extension, blank-padded, '?' as wildcard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int DOS_NAME_SIZE = 13;  // 8 + '.' + 3 + zero
inline constexpr int DOS_ALIAS_HASH_CHARS = 5;

// True for a character DOS allows in a file name (upper-case letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~). Lower-case letters, blanks, dots and bytes above 127 are
// not allowed.
bool dos_name_char_valid(unsigned char c);
// Upper-cases ASCII letters; other bytes unchanged.
std::string dos_upper(std::string_view name);
// True when name (already upper case) is a valid 8.3 name: 1 to 8 characters, optionally
// a dot and 1 to 3 characters, all of them valid.
bool dos_name_valid83(std::string_view name);
// The alias of a host name; bump 0 is the first choice, higher counts are the next choices
// when an earlier alias is taken in the directory.
void dos_make_alias(std::string_view host_name, unsigned bump, char out[DOS_NAME_SIZE]);
// DOS name of a host name seen on its own (no clash known): the kept name or bump-0 alias.
// This and dos_make_alias allocate nothing and touch no shared state: safe on any thread.
void dos_plain_name(std::string_view host_name, char out[DOS_NAME_SIZE]);
// Distinct DOS names for the entries of one directory. hosts holds count names sorted by
// byte order; out receives count names. Kept names are given first, in that order; names
// that clash after upper-casing keep the form only for the first of them; aliases follow in
// the same order, bumped until free.
// count 0 gives back the table the calls keep (that of a huge directory, say).
void dos_assign_names(const std::string_view* hosts, size_t count, char (*out)[DOS_NAME_SIZE]);
// The same for names held in records of the caller's: host(ctx, i) is the i-th host name
// and its DOS name goes to out + i * stride (DOS_NAME_SIZE bytes), with no scratch per name.
using DosHostNameAt = std::string_view (*)(const void* ctx, size_t i);
void dos_assign_names_at(size_t count, DosHostNameAt host, const void* ctx, char* out,
                         size_t stride);

// The same for a directory too big to hold its names: each DOS name is given as the way to
// make it again, DOS_NAME_KEPT (the upper-cased host name) or the bump of its alias, through
// set(ctx, i, code); name_of(ctx, i, buf) gives back the name of an entry already set (in
// buf, or a pointer to where the caller keeps it). The same names as dos_assign_names_at.
inline constexpr uint32_t DOS_NAME_KEPT = UINT32_MAX;
using DosNameOf = const char* (*)(const void* ctx, size_t i, char buf[DOS_NAME_SIZE]);
using DosSetNameCode = void (*)(void* ctx, size_t i, uint32_t code);
void dos_assign_name_codes(size_t count, DosHostNameAt host, DosSetNameCode set, DosNameOf name_of,
                           void* ctx);
// The DOS name a code of dos_assign_name_codes stands for.
void dos_name_from_code(std::string_view host_name, uint32_t code, char out[DOS_NAME_SIZE]);

// A set of the DOS names of one directory, by entry index: the name itself stays with the
// caller and is read back through name_of when a probe needs it. 4 bytes a slot (the entry
// index and a few bits of the name's hash), at most 80 % full.
class DosNameTable {
   public:
    // Empties the table for up to expected names.
    void clear(size_t expected, DosNameOf name_of, const void* ctx);
    // Takes name for entry index; false when the name was taken already. name_of must give
    // the name of index from then on.
    bool insert(const char* name, size_t index);
    // The entry index holding name, or SIZE_MAX.
    size_t find(const char* name) const;
    void give_back();  // the slots' memory
    size_t bytes() const { return slots_.capacity() * sizeof(uint32_t); }

   private:
    bool same(uint32_t slot, const char* name) const;
    std::vector<uint32_t> slots_;  // 0: empty; else tag << index_bits_ | (index + 1)
    DosNameOf name_of_ = nullptr;
    const void* ctx_ = nullptr;
    unsigned index_bits_ = 32;
};

// FCB form of a search pattern's last component ('*' fills the rest of its part with '?';
// longer parts are cut, as DOS does).
void dos_fcb_from_pattern(std::string_view pattern, char fcb[11]);
// FCB form of a DOS name (also "." and "..").
void dos_fcb_from_name(const char* dos_name, char fcb[11]);
// '?' in the pattern matches any character, including the padding blanks.
bool dos_fcb_match(const char pattern[11], const char name[11]);
bool dos_has_wildcards(std::string_view component);

// Packed DOS date and time of a broken-down local time, clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58. month 1..12. Touches no shared state: safe on
// any thread (the archive reader's listings ahead pack their members' times there).
void dos_pack_datetime(int year, int month, int day, int hour, int minute, int second,
                       uint16_t* date, uint16_t* time);
// Gives back the table of the names given last.
void dos_names_reset();
