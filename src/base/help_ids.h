// Context help numbers (0 to 45). help_context(n) shows the page of context n; 18 to 35
// are unused numbers that show the first duplicate-window page. The archive-definition
// editor opens HELP_LAW_FIELDS + field index, the compare-program editor
// HELP_COMPARE_FIELDS + field index.
#pragma once

enum HelpContext : int {
    HELP_DUPE_WINDOW = 0,
    HELP_CHOOSE_DISKS = 1,
    HELP_SCAN_MASK = 2,
    HELP_SCAN_MODE = 3,
    HELP_ARCHIVE_LAWS = 4,
    HELP_MARK = 5,
    HELP_BEGIN_SCAN = 6,
    HELP_DELETE = 7,
    HELP_WRITE_LIST = 8,
    HELP_VIEW = 9,
    HELP_TAG = 10,
    HELP_UNTAG_ALL = 11,
    HELP_ASCII_COMPARE = 12,
    HELP_DOS_SHELL = 13,
    HELP_DISK_STATS = 14,
    HELP_EXIT = 15,
    HELP_BINARY_COMPARE = 16,
    HELP_SEE_RESULTS = 17,
    HELP_LAW_FIELDS = 17,  // + field index of the archive-definition editor
    HELP_SOUND = 36,
    HELP_TOPICS = 37,
    HELP_RESORT = 38,
    HELP_DUPE_WINDOW_2 = 39,
    HELP_COMPARE_LAWS = 40,
    HELP_COMPARE_FIELDS = 41,  // + field index of the compare-program editor
    HELP_SCREEN_SAVE = 41,
    HELP_COMPARE_PROGRAM = 42,
    HELP_COMPARE_PARAMETERS = 43,
    HELP_SNOW_REMOVAL = 44,
    HELP_FILE_ACTIONS = 45,
    HELP_CONTEXT_COUNT = 46,
};
