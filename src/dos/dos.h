// DOS services over the Linux host.
//
// Contract of the layer:
// - Every other module reaches the operating system only through these calls; only
//   src/dos/ talks to opendir/stat/open/fork/exec.
// - Paths given to the layer are DOS paths ("C:\DIR\FILE.TXT", "FILE.TXT", "..\X"),
//   case-blind, resolved against the layer's current drive and its per-drive current
//   directory. Host paths appear only in the drive map (ZEPDRIVES) and in host_* helpers.
// - Calls return status codes and never throw. On failure they set the DOS error number
//   (dos_error_number(), the host errno) which dos_error_text() turns into a text.
//   Hardware-type failures (EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE) also set
//   critical_error_flag and then call the installed critical-error handler.
// - Drive numbers are 0 = A: ... 25 = Z:.
// - Every call here is made from one thread, the program's. The layer's own workers
//   (dos/threads.h: bulk reads, listings read ahead, the tree count, side jobs) never call
//   it; they meet the program's thread only through the hand-off rule written there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"

// ---------------------------------------------------------------------------------------
// Constants

inline constexpr int DOS_DRIVE_Z = 25;

// Attribute bits.
inline constexpr uint8_t DOS_ATTR_NORMAL = 0x00;
inline constexpr uint8_t DOS_ATTR_READONLY = 0x01;
inline constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
inline constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
inline constexpr uint8_t DOS_ATTR_VOLUME = 0x08;
inline constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

// Open modes.
inline constexpr int DOS_OPEN_READ = 0;
inline constexpr int DOS_OPEN_WRITE = 1;
inline constexpr int DOS_OPEN_READWRITE = 2;

// Seek origins.
inline constexpr int DOS_SEEK_SET = 0;
inline constexpr int DOS_SEEK_CUR = 1;
inline constexpr int DOS_SEEK_END = 2;

// DOS error numbers the layer sets itself (host failures carry the host errno).
inline constexpr int DOS_ERR_FILE_NOT_FOUND = 2;  // ENOENT
inline constexpr int DOS_ERR_NO_MORE_FILES = 18;  // find-next at the end (find-first: ENOENT)
// A symbolic link holds the name a file was to be created, opened or written under: refused
// ("Is a symbolic link"). Above every host errno, and below 256 as an exit code must be.
inline constexpr int DOS_ERR_LINK = 200;

using DosHandle = int16_t;  // -1 = no handle
inline constexpr DosHandle DOS_STDIN = 0;
inline constexpr DosHandle DOS_STDOUT = 1;
inline constexpr DosHandle DOS_STDERR = 2;

// ---------------------------------------------------------------------------------------
// The disk transfer area: the caller-owned block that carries a directory search.
// Bytes 21..42 are the found entry exactly as the file list stores them (attribute, time,
// date, size, name), so callers copy those 22 bytes as they are. The block is packed: copy a
// field into a variable before binding a reference to it (std::min, test macros).
#pragma pack(push, 1)
struct DosDta {
    uint8_t reserved[20];  // search state, owned by the layer
    uint8_t size_high;     // bits 32..39 of the found entry's size (host files may exceed 4 GiB)
    uint8_t attribute;
    uint16_t time;  // hours * 2048 + minutes * 32 + seconds / 2
    uint16_t date;  // (year - 1980) * 512 + month * 32 + day
    uint32_t size;  // low 32 bits of the size
    char name[13];  // upper-case 8.3 name, zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(DosDta) == 43, "the transfer area is 43 bytes");
static_assert(offsetof(DosDta, attribute) == 21, "found entry starts at byte 21");

// Full size of the found entry (size_high is 255 for 255 GiB and more).
inline uint64_t dos_dta_size(const DosDta& dta) {
    return (static_cast<uint64_t>(dta.size_high) << 32) | dta.size;
}

// Free-space figures; 64-bit so large disks are never wrapped.
struct DosDiskFree {
    uint64_t avail_clusters;  // what an ordinary user may still write
    uint64_t total_clusters;
    uint32_t bytes_per_sector;
    uint32_t sectors_per_cluster;
    uint64_t used_clusters;  // in use by files (blocks reserved for the system not counted)
};

// ---------------------------------------------------------------------------------------
// Start-up of the layer and the drive map.

// Reads the drive map: map_text is the ZEPDRIVES text ("C=/home/me;D=/mnt/usb") or nullptr
// for the default (C: = host current directory). Z: maps to "/" unless the map names Z:.
// Sets the start drive and directory from the host's current directory. Returns 0, or -1
// with a one-line reason in *error (bad syntax, missing directory, A:/B:, overlap), its
// control characters escaped.
[[nodiscard]] int dos_init(const char* map_text, std::string* error);
// The same for folders named on the command line: C:, D:, ... in order, checked as
// ZEPDRIVES entries are (real directories, no overlaps, at most C: to Y:).
[[nodiscard]] int dos_init_folders(const std::vector<std::string>& folders, std::string* error);
// What a host path names: 1 a directory, 0 something else, -1 nothing (links followed).
int dos_host_kind(const char* host_path);
// 1 when two host paths (relative ones: to the folder ZEP was started in) name one directory
// (links followed, a bind mount under either name), 0 when not, -1 when either is no directory.
int dos_host_same_dir(const char* a, const char* b);
// Forgets everything (drive map, current directories, handles, searches, injected faults,
// remembered attributes). For tests.
void dos_reset();
// Gives back the memory of the directory cache (it is read again as needed): for the way
// out after an allocation failed.
void dos_release_memory();

// Host directory mapped to a drive, or nullptr.
const char* dos_drive_host_root(int drive);
// Translates a DOS path to the host path it names (resolving aliases). 0 or -1.
[[nodiscard]] int dos_host_path(const char* dos_path, std::string* host_path);
// Writes a whole file named by host path (relative paths: to the folder ZEP was started
// in), refusing links and anything but a regular file. The data goes to a new hidden file
// of the same folder first (made exclusively, never through a link), which then takes the
// name's place in one rename, with the old file's permissions: on any failure (a full disk,
// say) the old file stays as it was and the temporary file is removed, also by the crash
// guard. The temporary name is ".NAME.PID.XXXXXX" (the writer's process id); those of
// NAME left by writers that no longer run (killed outright) are removed first. Runs
// writing one name at once each write their own file, and the last to finish puts it in
// place. A pending ending signal (dos_end_requested) abandons the write (EINTR). 0, or -1
// with the error number (DOS_ERR_LINK for a link in the name's place).
[[nodiscard]] int dos_host_write_file(const char* host_path, const void* data, size_t size);
// The same, with the data written as it is made: fill is called once and hands its bytes
// to write, as many times as it likes; write returns 0, or the errno of a failed write
// (then the file is not written, and later calls write nothing).
using DosHostWrite = int (*)(void* sink, const void* data, size_t size);
using DosHostFill = void (*)(void* ctx, DosHostWrite write, void* sink);
[[nodiscard]] int dos_host_write_file_by(const char* host_path, DosHostFill fill, void* ctx);
// Reads a whole regular file named by host path, at most max bytes (a link, a special file
// or a longer file is refused). 0, or -1 with the error number.
[[nodiscard]] int dos_host_read_file(const char* host_path, std::string* data, size_t max);
// The user's own settings file, DOS_USER_SETTINGS_FILE in the per-user configuration
// folder (dos_user_config_host_dir): lines of "key=value", a key maybe more than once.
// dos_user_settings gives the values of key in the file's order (none when there is no
// file); dos_user_settings_set writes the file again with key's lines replaced by values
// (where its first line was, else at the end) and every other line kept. 0, or -1.
inline constexpr const char* DOS_USER_SETTINGS_FILE = "zep.conf";
std::vector<std::string> dos_user_settings(const char* key);
[[nodiscard]] int dos_user_settings_set(const char* key, const std::vector<std::string>& values);
// 0 when dos_host_write_file could write that path now (an existing regular file that may
// be written, or a new name in a folder that takes it); -1 with the error number.
[[nodiscard]] int dos_host_check_writable(const char* host_path);
// Translates an absolute host path to a DOS path on a mapped drive (the longest match;
// Z: last). 0 or -1 when no drive holds it.
[[nodiscard]] int dos_path_from_host(const char* host_path, std::string* dos_path);

// ---------------------------------------------------------------------------------------
// Drives and directories.

int dos_get_drive();           // current drive
int dos_set_drive(int drive);  // absent drive: current drive unchanged; returns drive count
// dos_get_free_space fails (and sets sectors_per_cluster to 0xFFFF) for Z: and absent drives.
// A DOS path as the layer hands one out: the buffer's size is part of its type, so a caller
// cannot pass a smaller one.
using DosPathBuf = char[PATH_BUF];
[[nodiscard]] int dos_get_cwd(int drive, DosPathBuf& buf);  // "C:\DIR"; 0 / -1
[[nodiscard]] int dos_chdir(const char* path);              // 0 / -1; also changes drive's cwd only
[[nodiscard]] int dos_mkdir(const char* path);              // 0 / -1
// True when the host holds an entry of any kind under the path's name (file, directory,
// link, pipe, socket, device: also those the DOS view hides). Errors are not set.
bool dos_name_taken(const char* path);
[[nodiscard]] int dos_rmdir(const char* path);                      // 0 / -1
[[nodiscard]] int dos_get_free_space(int drive, DosDiskFree* out);  // 0 / -1 (Z: always -1)

// Identity of a directory on the host: one directory reached under two names (a bind
// mount) has one identity.
struct DosDirId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const DosDirId&) const = default;
};
// The identity of the directory a DOS path names. 0, or -1 (not an existing directory).
[[nodiscard]] int dos_dir_id(const char* path, DosDirId* id);

// Identity of a file on the host: its device and inode (ino 0: not known). Two names of
// one file (hard links) share it; a file put in another's place has another.
struct DosFileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    // The host's change time (ctime, in nanoseconds) when the file was seen, 0 unknown. Any
    // write, even one that keeps the length and sets the old modification time back,
    // changes it: a file that still has its identity but another change time has changed.
    int64_t change_ns = 0;
    bool operator==(const DosFileId&) const = default;
    bool known() const { return ino != 0; }
};

// ---------------------------------------------------------------------------------------
// Folder trees: what a child program (an archive extractor) left in a working folder.
// None of these calls follows a link: a link is an entry of its own, removed as a name,
// and a folder is entered only as a real directory.

enum class DosTreeKind : uint8_t { file, dir, link, other };
struct DosTreeEntry {
    std::string path;  // host names from the folder down, joined with '/'
    DosTreeKind kind;
    uint64_t size = 0;  // a regular file's length
};
inline constexpr int DOS_TREE_DEPTH_MAX = 256;  // folder levels below the one named
// Everything below the folder that path names, in no particular order. 0 the whole tree;
// 1 it holds more than limit entries or is deeper than DOS_TREE_DEPTH_MAX (out then holds
// what was seen up to there); -1 a folder could not be read (error number set).
[[nodiscard]] int dos_list_tree(const char* path, size_t limit, std::vector<DosTreeEntry>* out);
// Removes the folder that path names and everything below it. A folder its owner may not
// change is given the owner's permissions first. Refused for a drive's root, a link, and a
// folder that is or holds a current directory. 0, or -1 (error number set; the rest of the
// tree is still removed as far as it can be). An injected "rmdir" fault fails it.
[[nodiscard]] int dos_remove_tree(const char* path);
// Moves the regular file at inner (host names joined with '/'; no empty, "." or ".."
// name) below the folder from into the folder to, under its own host name, and makes it
// readable and writable by its owner. A link on the way or at the end, or anything but a
// regular file at the end, is refused. 0, or -1 (error number set; EEXIST when to holds
// the name already).
[[nodiscard]] int dos_move_file_out(const char* from, std::string_view inner, const char* to);

// ---------------------------------------------------------------------------------------
// Directory search through the current transfer area.

DosDta* dos_get_dta();
void dos_set_dta(DosDta* dta);
// Pattern is a DOS path whose last component may hold '?' and '*'. 0 found, -1 none.
[[nodiscard]] int dos_find_first(const char* pattern, uint8_t attr_mask);
[[nodiscard]] int dos_find_next();
// Identity of the file the last find-first / find-next through dta found with a wildcard
// pattern, as the directory was read. 0, or -1 (a directory, "." or "..", a search
// without wildcards, an ended or recycled search).
[[nodiscard]] int dos_found_id(const DosDta* dta, DosFileId* id);
// The link count (names on its filesystem) of the file dos_found_id names, as the
// directory was read: 1 for most files. 0 when dos_found_id has no file.
uint32_t dos_found_links(const DosDta* dta);
// The same for a directory found (not "." or ".."): its identity as dos_dir_id gives it,
// taken from the listing the search read, so the scan needs no look-up of its own.
[[nodiscard]] int dos_found_dir_id(const DosDta* dta, DosDirId* id);
// The host name of the entry the last find-first / find-next through dta found with a
// wildcard pattern (not "." or ".."), as its directory holds it. 0, or -1.
[[nodiscard]] int dos_found_host_name(const DosDta* dta, std::string* name);
// Directories whose entries the layer has read from the host since it started (every
// listing counts, also one read again for a directory read before). Tests take differences.
uint64_t dos_listing_count();
// Tests: told the host path of every directory read (nullptr: none; dos_reset clears it).
using DosListingObserver = void (*)(const std::string& host_dir);
void dos_set_listing_observer(DosListingObserver observer);
// What the wildcard searches left out, as running totals since the layer started: symbolic
// links and special files, directories whose entries could not be read, and directories
// on another filesystem (mount points, searched as empty). Callers take differences.
struct DosSearchSkips {
    uint64_t links = 0;
    uint64_t unreadable = 0;
    uint64_t other_fs = 0;
};
DosSearchSkips dos_search_skips();

// ---------------------------------------------------------------------------------------
// Files.

[[nodiscard]] DosHandle dos_create(const char* path, uint8_t attr);  // truncating, read/write
// A new file only (read/write): fails when anything has the name, a link included.
[[nodiscard]] DosHandle dos_create_new(const char* path);
[[nodiscard]] DosHandle dos_open(const char* path, int mode);
int dos_close(DosHandle h);                                       // 0 / -1
int32_t dos_read(DosHandle h, void* buf, uint32_t count);         // bytes read or -1
int32_t dos_write(DosHandle h, const void* buf, uint32_t count);  // bytes written or -1
int64_t dos_seek(DosHandle h, int64_t offset, int origin);        // new position or -1
// A read or write at offset that leaves the handle's position alone: one call to the host
// where a seek and a read (or write) take two. It fails as that seek then that read would
// (their faults taken in that order); *seek_failed tells which of the two failed.
int32_t dos_read_at(DosHandle h, void* buf, uint32_t count, int64_t offset, bool* seek_failed);
int32_t dos_write_at(DosHandle h, const void* buf, uint32_t count, int64_t offset,
                     bool* seek_failed);
// Zero-filled memory of bytes straight from the host, whose pages are taken only once they
// are touched; nullptr when there is none. dos_unmap_pages gives it back (bytes as mapped).
void* dos_map_pages(size_t bytes);
void dos_unmap_pages(void* pages, size_t bytes);
[[nodiscard]] int dos_set_size(DosHandle h, int64_t size);  // 0 / -1
int64_t dos_file_length(DosHandle h);                       // -1 on failure
[[nodiscard]] int dos_delete(const char* path);             // 0 / -1 (read-only refused)
// Where the regular file with identity id is now, looked for under path's name: *now
// receives path when path names that file, else the DOS path its entry of the same
// directory has now, when its host name still answers to path's last component (its 8.3
// form changes when a name it clashed with came or went since). 0 found; 1 path names
// something else and the directory holds no such name of the file; -1 nothing is there
// (error number set).
[[nodiscard]] int dos_locate_file(const char* path, const DosFileId& id, std::string* now);
// Deletes the regular file path names only if it is the file of identity id: the name is
// examined and unlinked through its parent directory, opened once, so no other file can
// take its place between the check and the deletion. 0 deleted; 1 another file (or none
// that is regular) has the name, or the file was written since it was seen (its change
// time is not id's, when id has one), nothing deleted; -1 failed (error number set;
// read-only refused as dos_delete refuses it).
[[nodiscard]] int dos_delete_same(const char* path, const DosFileId& id);
// A file replaced by another's bytes, for duplicates that need not take two places. Each
// acts only while path names the regular file of identity id, not written since it was
// seen (and target that of target_id): 0 done; 1 a name reaches another file now, nothing
// changed; -1 failed, nothing changed (error number set). The replacement is made beside
// the file under a temporary name and exchanged with it in one step, so path never goes
// missing; a file that took the name meanwhile is put back. An injected "link", "clone"
// or "trash" fault fails the call.
// - dos_link_same: path becomes another name (a hard link) of target. EXDEV across
//   filesystems.
// - dos_clone_same: path becomes a clone of target sharing its extents (FICLONE), with
//   path's mode, owner and times. EXDEV across filesystems, EOPNOTSUPP where the
//   filesystem cannot share extents.
[[nodiscard]] int dos_link_same(const char* path, const DosFileId& id, const char* target,
                                const DosFileId& target_id);
[[nodiscard]] int dos_clone_same(const char* path, const DosFileId& id, const char* target,
                                 const DosFileId& target_id);
// Moves the file to the trash in the freedesktop.org layout the desktops share: the home
// trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when it lies on the file's
// filesystem, else .Trash-<uid> at the top of the file's filesystem; never across
// filesystems (EXDEV). A .trashinfo beside it (info/NAME.trashinfo: Path, DeletionDate)
// restores it to its place. *trashed (may be null): the file's host path in the trash.
[[nodiscard]] int dos_trash(const char* path, const DosFileId& id, std::string* trashed);

// What a file is now, to tell whether it held still: its identity, length, change time
// and link count.
struct DosFileState {
    DosFileId id;  // id.change_ns: the change time now
    int64_t size = 0;
    uint32_t links = 0;
    bool operator==(const DosFileState&) const = default;
};
// The state of the regular file an open handle reads. 0, or -1 (error number set).
[[nodiscard]] int dos_handle_state(DosHandle h, DosFileState* out);
// The state of the regular file path names (a link or special file is refused, ELOOP or
// EINVAL). 0, or -1 (error number set).
[[nodiscard]] int dos_path_state(const char* path, DosFileState* out);
// True when a regular file inside a mapped drive is a mount point (one file bound onto
// another name): two names of one device and inode may then each have a link count of 1.
// Read from the host's mount table each time it is asked (file mounts elsewhere, as a
// container's /etc/hosts, do not count).
bool dos_file_mounts_exist();
// Binds the absolute DOS path of a file ("C:\DIR\FILE.TXT") to host_path, which must lie
// under the drive's root with one host name for each component of path, when host_path
// is now the regular file of identity id (examined with lstat, no directory read). While
// the binding holds, path resolves to that file without reading its directories: every use
// examines it again, and once host_path reaches another file or none, path resolves as any
// other. A few bindings are kept, the oldest goes first. 0 bound; 1 host_path is not the
// file (or does not fit path), nothing bound.
[[nodiscard]] int dos_bind_file(const char* path, const std::string& host_path,
                                const DosFileId& id);
void dos_bindings_clear();
[[nodiscard]] int dos_rename(const char* from, const char* to);  // 0 / -1
int dos_get_attr(const char* path);                              // attribute byte or -1
[[nodiscard]] int dos_set_attr(const char* path, uint8_t attr);  // 0 / -1
[[nodiscard]] int dos_access_write(const char* path);            // 0 writable / -1
DosHandle dos_dup(DosHandle h);                                  // new handle or -1
[[nodiscard]] int dos_dup2(DosHandle h, DosHandle target);  // 0 / -1: target now names h's file

// ---------------------------------------------------------------------------------------
// Programs and environment.

// Runs a program and waits. argv ends with nullptr; argv[0] is the program as named.
// Look-up: a name with a directory is used as is; otherwise the current directory, then
// PATH, each trying the name, NAME.COM, NAME.EXE and then the bare name. DOS paths among
// the arguments are translated to host paths. The child's standard output and error are
// DOS handles 1 and 2 (both the capture file when handle 1 was forced onto it).
// Returns the child's exit code (0..255), or -1 when it could not be started.
int dos_exec(const char* program, const char* const* argv);
// The same with the arguments passed exactly as given (callers that already made host
// paths, or pass names that only look like DOS paths, such as archive member names).
// detached: the child runs in a session of its own, without the controlling terminal, so
// it cannot read from or write to the terminal behind the caller's back (/dev/tty).
int dos_exec_raw(const char* program, const char* const* argv, bool detached = false);
// While a detached child runs, poll (when set) is called about every 100 ms; once it
// returns true the child is asked to end (SIGTERM to its session) and killed two seconds
// later if it has not ended, as when a signal asks ZEP to end. nullptr: no poll.
void dos_exec_set_stop_poll(bool (*poll)());
// A captured child that runs beside ZEP: started detached (as dos_exec_raw with detached),
// with empty standard input and standard output and error both on out. 0 started (*child
// is its id), -1 not (error number set). dos_child_wait waits for it, at most wait_ms
// milliseconds (-1: until it ends): 1 it ended (*exit_code 0..255), 0 it still runs. A signal
// asking ZEP to end meanwhile stops it as dos_child_stop does. dos_child_stop asks it (its session)
// to end, kills it two seconds later when it has not, and reaps it.
using DosChild = int;
[[nodiscard]] int dos_child_start(const char* program, const char* const* argv, DosHandle out,
                                  DosChild* child);
int dos_child_wait(DosChild child, int wait_ms, int* exit_code);
void dos_child_stop(DosChild child);
// Called around every child: before it runs and after it ended (the screen gives the
// terminal back and takes it again). Either may be nullptr.
void dos_set_exec_hooks(void (*before)(), void (*after)());

// Standard search-path routine: name in the current directory, then along PATH.
// Writes the full DOS path found into out (PATH_BUF bytes). 0 found / -1.
[[nodiscard]] int dos_search_path(const char* name, DosPathBuf& out);

// Environment as DOS shows it (PATH translated to DOS paths; COMSPEC always present).
// Names match exactly first, then regardless of case. Returned pointers and the list stay
// valid until the next dos_setenv, dos_init or dos_reset.
const char* dos_getenv(const char* name);  // nullptr when unset
// A text from outside (an environment variable, a host name, a path built from one) as a
// message may show it (base/visible_text.h): control and other invisible characters become
// \xHH or \uXXXX, bytes that are not UTF-8 \xHH, so nothing reaches the terminal raw and
// no two names look alike.
std::string dos_printable(std::string_view text);
const std::vector<std::string>& dos_environment();  // "NAME=value" entries
// Sets (value nullptr: removes) a variable in the DOS view and in the host environment that
// child programs get (a PATH value is translated back into host directories). 0 / -1.
[[nodiscard]] int dos_setenv(const char* name, const char* value);

void dos_version(int* major, int* minor);  // 6.22
void dos_get_date(int* month, int* day, int* year);
void dos_get_time(int* hour, int* minute, int* second);

// ---------------------------------------------------------------------------------------
// Errors.

int dos_error_number();                 // number of the last failure
void dos_set_error_number(int number);  // callers may set 0 (e.g. "disk may be full")
// Text of an error number, or nullptr when the table has none. Number 0 has a text only
// after dos_set_error_zero_text().
const char* dos_error_text(int number);
void dos_set_error_zero_text(const char* text);
// "message: text" on standard error, as the standard error-report routine does.
void dos_report_error(const char* message);

extern int16_t critical_error_flag;
// The critical-error handler: called with the DOS error number on a hardware-type failure.
void dos_set_critical_handler(void (*handler)(int error_number));

// Test hook: the next call of the named operation ("open", "create", "read", "write",
// "seek", "size", "delete", "rename", "attr" (set), "mkdir", "rmdir", "chdir", "find",
// "exec", "free") fails with the host errno; count is how many calls fail (then it works
// again; count 0 removes the fault). "readdir" makes the next reading of a directory fail
// with the errno: hardware-type numbers fail the search, others leave it without entries.
void dos_inject_fault(const char* operation, int host_errno, int count = 1);

// Test hook: the next count workers of the layer to reach the named point block there in a
// system call (a read of a pipe that nothing writes), as on a filesystem whose server is
// gone, until dos_release_stalls(): "ahead" a listing read ahead of a walk, "count" the tree
// count, "bulk" the open of a bulk read, "stat" the stats of a big folder's entries, "side"
// a side job (dos/side_jobs.h: an archive's walk) before it begins. Safe
// for the workers: they take a stall without touching the layer's state. dos_reset
// releases them too (after it has stopped the workers).
void dos_inject_stall(const char* point, int count = 1);
void dos_release_stalls();
int dos_stalled_workers();  // workers blocked at a stall now

// ---------------------------------------------------------------------------------------
// Waits for the layer's workers.
//
// A worker of the layer (dos/threads.h) can be stuck in a system call that does not come
// back: a read on a network filesystem whose server is gone. The program's thread never
// waits for one without end (the tree count's stop and wait, the read-ahead's take, end and
// settle, the bulk reads' wait, a big folder's stats): it waits 100 ms at a time and gives
// up once an end of the program is asked (dos_end_requested), once the wait poll returns
// true (called about every 100 ms while a worker is late, on the program's thread: a job
// sets the poll that reads Esc, as dos_exec_set_stop_poll does for a child), or, for
// workers told to stop, when they have not come back two seconds later. A worker given up
// on is left in the kernel with what it uses kept until it comes back; what it was doing
// is left out: a folder being read ahead or stat'ed is read as unreadable (EINTR, in
// dos_search_skips), a bulk job ends with ECANCELED. dos_reset clears the poll.
void dos_set_wait_poll(bool (*poll)());
// What waits that gave up left out, running totals since the process started (callers
// take differences): workers given up on, folders whose listing or entries' states were
// left out, tree counts stopped without their worker, bulk jobs ended without a result.
struct DosAbandoned {
    uint64_t workers = 0;
    uint64_t listings = 0;
    uint64_t counts = 0;
    uint64_t reads = 0;
};
DosAbandoned dos_abandoned();

// ---------------------------------------------------------------------------------------
// Machine: equipment word, single-floppy byte, interrupt vectors, break checking, ticks.

uint16_t dos_equipment_word();  // one floppy drive; bits 4-5 = 10b (colour 80x25)
uint8_t dos_get_single_floppy_byte();
void dos_set_single_floppy_byte(uint8_t value);
using DosVector = void (*)();
DosVector dos_get_vector(int number);
void dos_set_vector(int number, DosVector handler);
void dos_set_break_check(bool on);
uint32_t dos_ticks();  // monotonic, 18.2 per second since the layer started

// Signals: Ctrl-C and Ctrl-Z never stop ZEP (SIGINT, SIGTSTP, SIGQUIT ignored), nor do a
// closed pipe or a file-size limit (SIGPIPE, SIGXFSZ ignored: the write fails instead).
// SIGTERM, SIGHUP and every other signal that would end the process (SIGUSR1, SIGALRM,
// SIGXCPU, the real-time signals, ...) only note a pending end; dos_check_signals() (called
// by every key wait and key poll) then ends the process through program_exit with 128
// + the signal, so the exit routine runs in the main flow.
void dos_install_signal_handlers();
void dos_check_signals();  // does not return when an end is pending
bool dos_end_requested();
