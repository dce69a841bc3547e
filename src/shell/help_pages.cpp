// The 27 context-help pages: a title line in "[ ]" and ten lines of text each, at most
// 58 characters, as the context-help window shows them.
#include "shell/help.h"

// clang-format off
const char* const HELP_PAGES[HELP_PAGE_COUNT * HELP_PAGE_LINES] = {
    // 0: the duplicate window, first page
    "[ Dupe Window 1 ]",
    "Each line is one file of a group of duplicates; an empty",
    "line stands between two groups.",
    " Up Down        move the bar       PgUp PgDn  a page",
    " Home End       first, last file   Left Right the path",
    " F2 disks   F3 mask   F4 mode   F5 scan   Shift-F5 resort",
    " F6 mark    F7 binary compare   F8 delete   F9 write list",
    " F10 view   T tag   U untag all   F compare program",
    " Ctrl-C..Ctrl-Z show that drive in Selected Disk",
    " Esc or Alt-H/S/R/A/E menus   Shift-F1 topics  Alt-X exit",
    "                   PgDn - more keys",

    // 1: the disk chooser
    "[ Choose Disks ]",
    "Picks the drives the next scan (F5) reads. Each line is",
    "a drive and its size: M 1,000,000 bytes, G 1,000 M.",
    " Up Down   move the bar (the list scrolls)",
    " Space     select the drive or drop it (Use? Yes / No)",
    " Enter Esc done; the changes made stay",
    "Drives are host folders named in ZEPDRIVES; without it",
    "C: is the folder ZEP was started in. Z: (the host root)",
    "is never listed or scanned.",
    "/d= on the command line preselects drives (/d=cd).",
    "",


    // 2: the scan-mask dialog
    "[ Scan Mask ]",
    "The mask picks the files the next scan records, as a",
    "DOS name pattern of at most 12 characters:",
    "  *.*   every file         *.JPG  every .JPG file",
    "  AB*   names beginning AB ??.TXT names of up to two",
    "        letters with the extension TXT",
    "'?' is any letter or none at the end; '*' fills the rest.",
    "Masks match the 8.3 names ZEP shows (long host names are",
    "aliases); letters are turned to capitals. Enter takes",
    "the mask, Esc keeps the old one; a bad mask beeps.",
    "",


    // 3: the scan-mode chooser
    "[ Scan Mode ]",
    "How files count as duplicates at the next scan or resort:",
    " File Name      the same 8.3 name (NAME)",
    " File Length    the same length in bytes (LENGTH)",
    " File Content   the same bytes, compared (ALIAS)",
    " First N Letters the same first 1 to 11 characters of the",
    "                name, dot and extension counting (NAME n)",
    "Long host names show as aliases (AB~xxxxx.EXT): beyond the",
    "first two letters an alias holds a hash, not the name.",
    "Up Down pick, Enter takes the mode, Esc keeps the old.",
    "",


    // 4: the archive definitions
    "[ Archive Laws ]",
    "Up to ten Archive Laws let the scan look inside archives.",
    "Each names the archive by its name and extension masks,",
    "and the programs with their parameters that list, extract",
    "from, delete from and add to such an archive: host",
    "programs such as zip, unzip, 7z or tar.",
    "Members found show '*' after their name and take part in",
    "every command: they are extracted to a working directory",
    "for compares and viewing. The laws are kept in ZEP.SAV.",
    "Reach the editor with A or the Setup menu.",
    "",


    // 5: mark
    "[ Mark File for Comparison ]",
    "F6 marks the file under the bar, or takes the mark away",
    "when it is already marked. One file at a time is marked;",
    "its line shows in the marked colour.",
    "",
    "Move the bar to another file and press F7 to compare the",
    "two byte by byte, or F to run the compare program on them.",
    "",
    "The mark is dropped whenever the list is built again.",
    "",
    "",


    // 6: begin scan
    "[ Begin Scan ]",
    "F5 reads every selected drive (F2) and records each file",
    "that matches the scan mask (F3), then builds the list of",
    "duplicates by the scan mode (F4).",
    "A progress bar shows the work left; Esc stops the scan.",
    "Links, devices and other special files are never read,",
    "and mount points inside a drive are not entered.",
    "Working files (VIRT?.ZEP and the like) are left out.",
    "At least one drive must be selected.",
    "",
    "",


    // 7: delete
    "[ Delete File ]",
    "F8 deletes files from the disk, after a question:",
    " - when files are tagged (T), all the tagged files;",
    " - otherwise the file under the bar.",
    "Only y or Y confirms; any other key keeps the files.",
    "A member of an archive is deleted by the archive program",
    "of its Archive Law. Read-only files are refused.",
    "A deleted file leaves the list, and so does a file left",
    "alone in its group. Shift-F5 then scans again.",
    "A deleted file cannot be brought back.",
    "A file changed since the scan (size or time) is kept.",


    // 8: write the list
    "[ Write the List of Duplicates ]",
    "F9 writes the list of duplicates to a text file. Type a",
    "DOS path such as OUT.LOG or D:\\LISTS\\OUT.LOG (a name",
    "alone goes to the folder ZEP was started in).",
    "When the file exists: A appends, W writes over it and R",
    "asks for another name. Directories, read-only, hidden",
    "and ZEP's own working files are refused.",
    "The list has a header, then one line per file with its",
    "name, size, date, time and path; groups are set apart.",
    "Enter writes, Esc gives up.",
    "",


    // 9: view
    "[ Viewing a File ]",
    "F10 shows the file under the bar as text, read-only; a",
    "file of any size can be viewed.",
    " Up Down PgUp PgDn  lines and pages   Home End  top, end",
    " Left Right  columns   Ctrl-Home  back to column 1",
    " Ctrl-Left Ctrl-Right Ctrl-PgUp Ctrl-PgDn  animated",
    " T  tabs 8, none or 4      W  show or strip bit 8",
    " F1 the viewer's keys      Esc  back to the list",
    "A member of an archive is extracted first and the copy",
    "removed afterwards.",
    "",

    // 10: tag
    "[ Toggle File Tag ]",
    "T tags the file under the bar or untags it, and moves the",
    "bar to the next line, so T T T tags a run of files.",
    "A tagged file shows a pointer in front of its name.",
    "",
    "F8 then deletes every tagged file after one question.",
    "U takes every tag away. Tags are also dropped when the",
    "list is built again (F5, Shift-F5).",
    "",
    "",
    "",


    // 11: untag all
    "[ Untag All Files ]",
    "U takes the tag off every tagged file of the list.",
    "",
    "With an empty list, or with no file tagged, ZEP says so",
    "and nothing happens.",
    "",
    "Tag single files with T.",
    "",
    "",
    "",
    "",


    // 12: the compare program
    "[ Perform Ascii Compare ]",
    "F runs the compare program on the marked file (F6) and",
    "the file under the bar, catches what it prints and shows",
    "that in the file viewer.",
    "The program and the order of the two files are the",
    "FC.EXE Laws (C, or the Setup menu). On Linux name a host",
    "program there, for example DIFF or CMP.",
    "Members of archives are extracted first.",
    "R shows the output of the last program again.",
    "",
    "",

    // 13: shell
    "[ Shell to DOS ]",
    "S starts the command interpreter named by COMSPEC; on",
    "Linux that is your login shell ($SHELL) unless COMSPEC",
    "is set. ZEP waits with its file list kept.",
    "",
    "Type exit to come back to ZEP.",
    "",
    "ZEP hides its working files meanwhile. If they were",
    "changed or removed, ZEP ends when you come back.",
    "",
    "",


    // 14: disk statistics
    "[ Show Disk Statistics ]",
    "Picks the drive shown in the Selected Disk window: its",
    "size, free space and the bytes of its duplicates.",
    " Up Down   move the bar (the list scrolls)",
    " Enter     show the drive        Esc  keep the old one",
    "Sizes: K 1,000 bytes below one M, M 1,000,000 bytes,",
    "G 1,000 M, T 1,000 G.",
    "Ctrl-C..Ctrl-Z show a drive at once, but a terminal sends",
    "Ctrl-H, I, J and M as Backspace, Tab and Enter: choose",
    "drives H:, I:, J: and M: here.",
    "",


    // 15: exit
    "[ Exit and Return to DOS ]",
    "Alt-X ends ZEP after a question: y or Y ends, any other",
    "key stays.",
    "",
    "ZEP removes its working files and directories, puts the",
    "current directory of each drive back and returns to the",
    "shell it was started from, with exit code 0.",
    "",
    "The drive, mask and mode chosen are not kept; the Archive",
    "and FC.EXE Laws are kept in ZEP.SAV.",
    "",


    // 16: binary compare
    "[ Perform Binary Compare ]",
    "F7 compares the marked file (F6) with the file under the",
    "bar byte by byte and says whether they are the same.",
    "",
    "Files of different size cannot be the same and are not",
    "read. Members of archives are extracted first.",
    "",
    "A file cannot be compared with itself, and a file must",
    "be marked first.",
    "",
    "",


    // 17: see results
    "[ See Results ]",
    "R shows what the last program ZEP ran (the compare",
    "program, an archive program) printed, in a small window:",
    " Up Down Left Right   move through the text",
    " Esc                  back to the list",
    "",
    "Standard output and standard error of the program are",
    "both caught.",
    "",
    "",
    "",


    // 18: sound
    "[ Turn Sound On/Off ]",
    "N turns the beeps and tones on or off.",
    "",
    "A beep says a key has no meaning where it was struck, or",
    "that an entry was refused.",
    "",
    "The setting lasts until ZEP ends.",
    "",
    "",
    "",
    "",


    // 19: the topics list
    "[ Choose Help Topic ]",
    "Lists every help page.",
    " Up Down   move the bar (the list scrolls)",
    " Enter     show the page under the bar",
    " F1        this page",
    " Esc       back",
    "",
    "From a page, F1 opens the full help text, which starts",
    "where you last left it.",
    "",
    "",


    // 20: resort
    "[ Resort ]",
    "Shift-F5 builds the list of duplicates again from the",
    "files already scanned, by the scan mode now chosen (F4),",
    "without reading the disks.",
    "",
    "Before the first scan, or after files were deleted, it",
    "scans first, as F5 does.",
    "",
    "A new scan mask takes effect only at the next scan.",
    "Tags are dropped.",
    "",


    // 21: the duplicate window, second page
    "[ Dupe Window 2 ]",
    " R  output of the last program     S  command shell",
    " A  Archive Laws    C  FC.EXE Laws  N  sound on/off",
    " W  snow removal on/off            F1 this help",
    "A pointer before a name: tagged. '*' after it: the file",
    "is inside an archive. The cross on the left border shows",
    "where the bar is in the whole list. Left Right show paths",
    "too long for their column.",
    "A terminal sends Ctrl-H, I, J and M as other keys: use",
    "Disk Stats for drives H:, I:, J: and M:. PgUp - back",
    " Enter  the real (host) name of the file under the bar",


    // 22: compare-program settings
    "[ FC.EXE Laws ]",
    "The compare program that F runs (Exe), where the two",
    "files go (Opts) and whether the screen is saved around",
    "it (Screen). The default is FC.EXE; on Linux name a host",
    "program such as DIFF or CMP. ZEP looks it up again",
    "along PATH each time it starts.",
    "Enter or Down goes to the next field, Up to the one",
    "before; Space turns Screen to Yes or No. F2 runs the",
    "program so you can read its usage text. Esc ends the",
    "editor; the settings are kept in ZEP.SAV.",
    "",

    // 23: screen save
    "[ Screen Save ]",
    "Y: ZEP saves its screen before the compare program runs",
    "and puts it back afterwards.",
    "N: the screen is left as the program leaves it.",
    "",
    "The program's output is caught either way and shown",
    "afterwards (R shows it again).",
    "",
    "",
    "",
    "",


    // 24: the compare program
    "[ Ascii Compare Program ]",
    "The program that compares two files, as a DOS name or",
    "path of at most 67 characters: FC, DIFF, Z:\\USR\\BIN\\CMP.",
    "A name without a path is looked for in the current",
    "directory and along PATH, as NAME, NAME.COM, NAME.EXE",
    "and the host program of that name (in lower case).",
    "Enter stores the full path found; a program that cannot",
    "be found is refused. F2 runs the stored program.",
    "Its standard output and error are caught and shown.",
    "",
    "",


    // 25: the compare program's options
    "[ Ascii Compare Parameters ]",
    "Where the two files go: %1 stands for the marked file and",
    "%2 for the file under the bar. Both must be given; their",
    "order decides which file the program gets first:",
    "  %1 %2   the marked file first",
    "  %2 %1   the file under the bar first",
    "The files reach the program as host paths, one argument",
    "each; no shell is in between, so nothing is quoted or",
    "expanded.",
    "",
    "",

    // 26: snow removal
    "[ Snow Removal ]",
    "W turns snow removal on or off.",
    "",
    "Old colour adapters showed flicker (snow) when the screen",
    "was written at any time; with snow removal on, writes",
    "wait for the display. A terminal has no snow, so the",
    "setting changes nothing you can see.",
    "",
    "The setting lasts until ZEP ends.",
    "",
    "",
};
// clang-format on

// Contexts 0 to 17 show pages 0 to 17, contexts 18 to 35 the first page, contexts 36 to
// 44 pages 18 to 26.
const uint8_t HELP_CONTEXT_MAP[HELP_CONTEXT_COUNT] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0,  0,  0,  0,  0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  18, 19, 20, 21, 22, 23, 24, 25, 26,
};
