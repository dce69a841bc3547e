// The settings many modules read, in one struct: the archive definitions and the
// compare-program settings (the records kept in ZEP.SAV), and the capture file's handle.
//
// The configuration file fills and writes the records byte for byte (10 x 892 + 210 = 9130
// bytes); the settings editors change them; start-up opens the capture file. Integers are
// 16-bit little-endian; texts are zero-terminated inside their field, but a damaged file may
// hold a field without its zero, so readers use law_text() (archive/laws.h), which never
// reads past the field. settings_reset() assigns a fresh struct: every record zero, no
// capture file (as at the start of the process).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ArchiveLaw {
    char type_name[13];
    char name_mask[9];
    char ext_mask[4];
    char list_program[68];
    char list_params[68];
    char list_template[68];
    char delete_program[68];
    char delete_params[68];
    char delete_template[68];
    char extract_program[68];
    char extract_params[68];
    char extract_template[68];
    char add_program[68];
    char add_params[68];
    char add_template[68];
    uint16_t screen_save;
    uint16_t list_order;
    uint16_t delete_order;
    uint16_t extract_order;
    uint16_t add_order;
    uint16_t words[4];
    uint16_t enabled;
    uint8_t spare[30];
};
struct CompareLaw {
    char compare_program[68];
    char compare_params[68];
    char compare_template[68];
    uint16_t compare_screen_save;
    uint16_t compare_found;  // set at load: 1 when the program was found
    int16_t compare_order;
};
#pragma pack(pop)
static_assert(sizeof(ArchiveLaw) == 892, "ArchiveLaw is 892 bytes");
static_assert(sizeof(CompareLaw) == 210, "CompareLaw is 210 bytes");
static_assert(offsetof(CompareLaw, compare_found) == 206, "compare_found at 206");
static_assert(offsetof(ArchiveLaw, screen_save) == 842 && offsetof(ArchiveLaw, enabled) == 860,
              "ArchiveLaw layout");

inline constexpr int ARCHIVE_LAW_COUNT = 10;
inline constexpr int CONFIG_FILE_SIZE = ARCHIVE_LAW_COUNT * 892 + 210;  // 9130

inline constexpr uint32_t STALL_SECONDS_DEFAULT = 60;

struct Settings {
    ArchiveLaw archive_laws[ARCHIVE_LAW_COUNT] = {};
    CompareLaw compare_law = {};
    // The capture file's handle (a DosHandle): open from start-up to exit, -1 when it could
    // not be made.
    int16_t capture_handle = -1;
    // A stoppable captured program (a lister, an extractor) that shows no progress for this
    // many seconds is ended with its children; 0 never. ZEPSTALL sets it.
    uint32_t stall_seconds = STALL_SECONDS_DEFAULT;
    // One bit per archive definition that /a switched on for this run only: ZEP.SAV keeps
    // it switched off, unless the user changes its Enabled setting in the editor.
    uint16_t laws_on_for_run = 0;
};

Settings& settings();
void settings_reset();
