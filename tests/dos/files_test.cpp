// Files, handles, attributes, errors and the critical-error flag.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "dos/streams.h"
#include "dos_fixture.h"

namespace {

// Drives the DOS file calls against real host files and compares two views of the outcome: the
// return value with its error number, and what the host tree then holds. The fixture is DosTree
// unchanged, under its own suite name. Tests place links, pipes, sockets or clashing names with
// host calls, usually before map_c, and then use DOS names. Injected faults, critical_error_flag
// and the critical handler are shared by the whole process, so tests clear the flag before relying
// on it and take their handler out again.
class DosFiles : public DosTree {};

TEST_F(DosFiles, CreateWriteSeekReadCut) {
    map_c();
    DosHandle h = dos_create("C:\\work.tmp", DOS_ATTR_NORMAL);
    // Handles 0 to 2 are the standard ones, so a new file gets 3 or above.
    ASSERT_GE(h, 3);
    EXPECT_EQ(read_host(host("WORK.TMP")), "");  // the name as DOS writes it
    EXPECT_EQ(dos_write(h, "hello world", 11), 11);
    EXPECT_EQ(dos_seek(h, 6, DOS_SEEK_SET), 6);
    // Zero-filled, so the five bytes read are already a terminated string.
    char buf[32] = {};
    EXPECT_EQ(dos_read(h, buf, 5), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(dos_read(h, buf, 5), 0);  // at the end
    // A seek returns the new offset from the start: with 11 bytes, 5 back from the end is 6, and 1
    // further on is 7.
    EXPECT_EQ(dos_seek(h, -5, DOS_SEEK_END), 6);
    EXPECT_EQ(dos_seek(h, 1, DOS_SEEK_CUR), 7);
    // Cuts the file to "hello" while the position, 7, lies beyond the new end.
    EXPECT_EQ(dos_set_size(h, 5), 0);
    EXPECT_EQ(dos_file_length(h), 5);
    // A position before the start and an unknown origin are both refused with -1.
    EXPECT_EQ(dos_seek(h, -1, DOS_SEEK_SET), -1);
    EXPECT_EQ(dos_seek(h, 0, 7), -1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(dos_error_number(), EBADF);
    EXPECT_EQ(read_host(host("WORK.TMP")), "hello");

    h = dos_create("work.TMP", DOS_ATTR_NORMAL);  // same file, truncated
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_file_length(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_open("C:\\NOSUCH.TXT", DOS_OPEN_READ), -1);
    EXPECT_EQ(dos_error_number(), ENOENT);
    ASSERT_EQ(dos_delete("C:\\WORK.TMP"), 0);
    EXPECT_EQ(read_host(host("WORK.TMP")), "<missing>");
    EXPECT_EQ(dos_delete("C:\\WORK.TMP"), -1);
}

TEST_F(DosFiles, ReadOnlyFilesAreRefusedWhoeverRunsZep) {
    make_file("keep.txt", "precious");
    map_c();
    ASSERT_EQ(dos_set_attr("KEEP.TXT", DOS_ATTR_READONLY), 0);
    struct stat st;
    ASSERT_EQ(stat(host("keep.txt").c_str(), &st), 0);
    // The attribute is kept on the host as the absence of the owner's write permission.
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    // The archive bit was not asked for; a regular file reports it by itself.
    EXPECT_EQ(dos_get_attr("KEEP.TXT"), DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    // The host lets root write to a file whatever its mode, so for this to hold under any user the
    // refusal must come from the layer's own look at the attribute.
    EXPECT_EQ(dos_open("KEEP.TXT", DOS_OPEN_WRITE), -1);
    EXPECT_EQ(dos_error_number(), EACCES);
    EXPECT_EQ(dos_open("KEEP.TXT", DOS_OPEN_READWRITE), -1);
    EXPECT_EQ(dos_create("KEEP.TXT", 0), -1);
    // On the host, deleting depends on the directory's permissions and not the file's, so this
    // refusal too is the layer's.
    EXPECT_EQ(dos_delete("KEEP.TXT"), -1);
    EXPECT_EQ(dos_error_number(), EACCES);
    EXPECT_EQ(dos_access_write("KEEP.TXT"), -1);
    EXPECT_EQ(read_host(host("keep.txt")), "precious");
    DosHandle h = dos_open("KEEP.TXT", DOS_OPEN_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 0);

    ASSERT_EQ(dos_set_attr("KEEP.TXT", DOS_ATTR_NORMAL), 0);
    EXPECT_EQ(dos_access_write("KEEP.TXT"), 0);
    EXPECT_EQ(dos_delete("KEEP.TXT"), 0);

    // A file created read-only is written through its handle, then refused.
    h = dos_create("NEW.TXT", DOS_ATTR_READONLY);
    ASSERT_GE(h, 0);
    // The read-only attribute applies to later opens and deletes; the handle that created the file
    // can still write.
    EXPECT_EQ(dos_write(h, "abc", 3), 3);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_get_attr("NEW.TXT") & DOS_ATTR_READONLY, DOS_ATTR_READONLY);
    EXPECT_EQ(dos_delete("NEW.TXT"), -1);
}

TEST_F(DosFiles, HiddenAndSystemAreRememberedForTheRun) {
    make_file("VIRT0.ZEP", "store");
    make_dir("1TMP0.ZEP");
    map_c();
    ASSERT_EQ(dos_set_attr("VIRT0.ZEP", DOS_ATTR_HIDDEN | DOS_ATTR_READONLY), 0);
    ASSERT_EQ(dos_set_attr("1TMP0.ZEP", DOS_ATTR_HIDDEN), 0);
    // Archive for a file and directory for a folder are added to whatever was set.
    EXPECT_EQ(dos_get_attr("VIRT0.ZEP"), DOS_ATTR_HIDDEN | DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    EXPECT_EQ(dos_get_attr("1TMP0.ZEP"), DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY);
    // The mask admits directories but not hidden entries, so the hidden folder is left out as well
    // as the file.
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY), std::vector<std::string>{});
    EXPECT_EQ(list("*.*", DOS_MASK_ALL), (std::vector<std::string>{"1TMP0.ZEP", "VIRT0.ZEP"}));
    ASSERT_EQ(dos_set_attr("VIRT0.ZEP", DOS_ATTR_NORMAL), 0);
    ASSERT_EQ(dos_set_attr("1TMP0.ZEP", DOS_ATTR_NORMAL), 0);
    EXPECT_EQ(dos_get_attr("VIRT0.ZEP"), DOS_ATTR_ARCHIVE);
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY),
              (std::vector<std::string>{"1TMP0.ZEP", "VIRT0.ZEP"}));
    DosHandle h = dos_open("VIRT0.ZEP", DOS_OPEN_READWRITE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 0);
    // A new file with hidden and system attributes is hidden from ordinary searches.
    h = dos_create("REDIR0.ZEP", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(list("R*.*", 0), std::vector<std::string>{});
    EXPECT_EQ(list("R*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM),
              std::vector<std::string>{"REDIR0.ZEP"});
}

TEST_F(DosFiles, RenameNeverReplaces) {
    make_file("a.txt", "A");
    make_file("b.txt", "B");
    make_dir("SUB");
    map_c();
    // A host rename would silently replace B.TXT, so the layer has to refuse when the target
    // exists.
    EXPECT_EQ(dos_rename("A.TXT", "B.TXT"), -1);
    EXPECT_EQ(dos_error_number(), EEXIST);
    EXPECT_EQ(read_host(host("b.txt")), "B");
    ASSERT_EQ(dos_rename("A.TXT", "SUB\\moved.txt"), 0);
    // The new name is given in lower case but is written upper-cased on the host, as with a
    // created file.
    EXPECT_EQ(read_host(host("SUB/MOVED.TXT")), "A");
    EXPECT_EQ(list("SUB\\*.*", 0), std::vector<std::string>{"MOVED.TXT"});
    EXPECT_EQ(list("A.TXT", 0), std::vector<std::string>{});
    EXPECT_EQ(dos_rename("NOSUCH.TXT", "X.TXT"), -1);
    EXPECT_EQ(dos_rename("B.TXT", "Z:\\TMP\\B.TXT"), -1);  // another drive
    EXPECT_EQ(dos_error_number(), EXDEV);
}

TEST_F(DosFiles, OnlyRegularFilesOpen) {
    make_dir("SUB");
    make_file("target.txt", "t");
    ASSERT_EQ(symlink("target.txt", host("link.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0644), 0);
    map_c();
    EXPECT_EQ(dos_open("SUB", DOS_OPEN_READ), -1);
    EXPECT_EQ(dos_error_number(), EISDIR);
    EXPECT_EQ(dos_create("SUB", 0), -1);
    EXPECT_EQ(dos_open("LINK.TXT", DOS_OPEN_READ), -1);
    // ENOENT, not a permission error: in the DOS view a link is not there at all.
    EXPECT_EQ(dos_error_number(), ENOENT);
    EXPECT_EQ(dos_create("LINK.TXT", 0), -1);  // the name is taken outside the DOS view
    EXPECT_EQ(dos_create("PIPE", 0), -1);      // and does not wait for a writer
    EXPECT_EQ(dos_delete("LINK.TXT"), -1);
    // Neither the create nor the delete went through the link, which would have emptied or removed
    // its target.
    EXPECT_EQ(read_host(host("target.txt")), "t");
    EXPECT_EQ(dos_get_attr("PIPE"), -1);
}

TEST_F(DosFiles, ForcingHandleOneLeavesHostFdOneAlone) {
    map_c();
    struct stat before, after;
    // Inode and device together identify what descriptor 1 refers to, so comparing them before and
    // after shows whether it was redirected.
    ASSERT_EQ(fstat(1, &before), 0);
    DosHandle capture = dos_create("CAPTURE.TXT", 0);
    ASSERT_GE(capture, 0);
    DosHandle saved = dos_dup(DOS_STDOUT);
    ASSERT_GE(saved, 0);
    // Only the DOS handle is redirected. The host's own descriptor 1 must stay put, or anything
    // else the process prints would land in the capture file.
    ASSERT_EQ(dos_dup2(capture, DOS_STDOUT), 0);
    EXPECT_EQ(dos_write(DOS_STDOUT, "captured", 8), 8);
    ASSERT_EQ(fstat(1, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
    ASSERT_EQ(dos_dup2(saved, DOS_STDOUT), 0);
    EXPECT_EQ(dos_close(saved), 0);
    // The 8 bytes went out through handle 1, yet capture has moved to 8 too.
    EXPECT_EQ(dos_seek(capture, 0, DOS_SEEK_CUR), 8);  // duplicates share the position
    EXPECT_EQ(dos_close(capture), 0);
    EXPECT_EQ(read_host(host("CAPTURE.TXT")), "captured");
    EXPECT_GE(fcntl(1, F_GETFD), 0);
    EXPECT_EQ(dos_dup(99), -1);
    // A source handle that is not open is refused, and handle 1 is not given up for it.
    EXPECT_EQ(dos_dup2(99, 1), -1);
}

// The handler is a lambda without captures, so what it saw has to be kept outside the test.
int g_handler_calls = 0;
int g_handler_error = 0;

TEST_F(DosFiles, HardwareFailuresRaiseTheCriticalError) {
    make_file("data.bin", "0123456789");
    map_c();
    DosHandle h = dos_open("DATA.BIN", DOS_OPEN_READ);
    ASSERT_GE(h, 0);
    char buf[4];
    // Without a count the fault hits one call. EACCES is not a hardware error, so the read fails
    // but the flag stays 0.
    dos_inject_fault("read", EACCES);  // an ordinary failure
    EXPECT_EQ(dos_read(h, buf, 4), -1);
    EXPECT_EQ(dos_error_number(), EACCES);
    EXPECT_EQ(critical_error_flag, 0);

    dos_set_critical_handler([](int e) {
        ++g_handler_calls;
        g_handler_error = e;
    });
    for (int e : {EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE}) {
        // Cleared in each round so that a 1 afterwards can come only from this round's read.
        critical_error_flag = 0;
        dos_inject_fault("read", e);
        EXPECT_EQ(dos_read(h, buf, 4), -1);
        EXPECT_EQ(dos_error_number(), e);
        EXPECT_EQ(critical_error_flag, 1) << e;
        EXPECT_EQ(g_handler_error, e);
    }
    // One call for each of the five errors in the list.
    EXPECT_EQ(g_handler_calls, 5);
    dos_set_critical_handler(nullptr);
    critical_error_flag = 0;
    // The count of 2 makes exactly the next two opens fail; the third, below, succeeds without
    // anything being reset.
    dos_inject_fault("open", EIO, 2);
    EXPECT_EQ(dos_open("DATA.BIN", DOS_OPEN_READ), -1);
    EXPECT_EQ(dos_open("DATA.BIN", DOS_OPEN_READ), -1);
    EXPECT_EQ(critical_error_flag, 1);
    DosHandle again = dos_open("DATA.BIN", DOS_OPEN_READ);
    EXPECT_GE(again, 0);
    // The handle came through six failed reads and still delivers data.
    EXPECT_EQ(dos_read(h, buf, 4), 4);
    EXPECT_EQ(dos_close(again), 0);
    EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosFiles, ErrorTextsAndReports) {
    EXPECT_STREQ(dos_error_text(ENOENT), "No such file or directory");
    EXPECT_STREQ(dos_error_text(EIO), "Input/output error");
    // Zero has no text until dos_set_error_zero_text supplies one; numbers the host does not know
    // have none either.
    EXPECT_EQ(dos_error_text(0), nullptr);
    EXPECT_EQ(dos_error_text(9999), nullptr);
    EXPECT_EQ(dos_error_text(-1), nullptr);
    dos_set_error_zero_text("Your disk may be full");
    EXPECT_STREQ(dos_error_text(0), "Your disk may be full");

    map_c();
    DosHandle log = dos_create("ERR.LOG", 0);
    ASSERT_GE(log, 0);
    DosHandle saved = dos_dup(DOS_STDERR);
    // Reports go to DOS handle 2, so redirecting it is enough to collect them.
    ASSERT_EQ(dos_dup2(log, DOS_STDERR), 0);
    EXPECT_EQ(dos_open("MISSING", DOS_OPEN_READ), -1);
    dos_report_error("Can't open MISSING");
    // Three forms are covered: a known number adds a colon and its text, zero adds the text set
    // above, and 9999, having no text, leaves the message alone without a colon.
    dos_set_error_number(0);
    dos_report_error("Disk");
    dos_set_error_number(9999);
    dos_report_error("Odd");
    ASSERT_EQ(dos_dup2(saved, DOS_STDERR), 0);
    EXPECT_EQ(dos_close(saved), 0);
    EXPECT_EQ(dos_close(log), 0);
    EXPECT_EQ(read_host(host("ERR.LOG")),
              "Can't open MISSING: No such file or directory\nDisk: Your disk may be full\nOdd\n");
}

// The list file's stream: a link (to a file outside the drives, or dangling), a pipe, a
// socket, a directory or a read-only file in the name's place is refused at once, and
// nothing outside is written or made.
TEST_F(DosFiles, ListStreamNeverFollowsLinksOrWaitsOnPipes) {
    // This directory lies outside root, so writing through a link would show up here, beyond the
    // mapped tree. TearDown does not reach it, so the test removes it at the end.
    char tmpl[] = "/tmp/zepout.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string outside = tmpl;
    std::string victim = outside + "/victim.txt";
    {
        std::FILE* f = std::fopen(victim.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("keep", f);
        std::fclose(f);
    }
    ASSERT_EQ(symlink(victim.c_str(), host("ZEPLIST.LOG").c_str()), 0);
    // The target does not exist: opening through this link for writing would create made.txt
    // outside the tree.
    ASSERT_EQ(symlink((outside + "/made.txt").c_str(), host("DANGLE.LOG").c_str()), 0);
    ASSERT_EQ(mkfifo(host("PIPE.LOG").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", host("SOCK.LOG").c_str());
    // Binding is what creates the socket's entry in the tree.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    make_dir("DIR.LOG");
    make_file("RO.LOG", "ro");
    chmod(host("RO.LOG").c_str(), 0444);
    map_c();

    for (const char* name :
         {"ZEPLIST.LOG", "DANGLE.LOG", "PIPE.LOG", "SOCK.LOG", "DIR.LOG", "RO.LOG"}) {
        // Both modes matter: following the link with "w" would empty victim.txt, with "a" it would
        // add to it.
        for (const char* mode : {"w", "a"}) {
            critical_error_flag = 0;
            std::FILE* f = dos_fopen(name, mode);
            EXPECT_EQ(f, nullptr) << name << " " << mode;
            if (f) dos_fclose(f);
            // Such a refusal is an ordinary failure and must not be reported as a hardware one.
            EXPECT_EQ(critical_error_flag, 0) << name;
        }
    }
    EXPECT_EQ(read_host(victim), "keep");
    EXPECT_EQ(access((outside + "/made.txt").c_str(), F_OK), -1);
    EXPECT_EQ(read_host(host("RO.LOG")), "ro");

    // A plain name is made, written over and appended to.
    std::FILE* f = dos_fopen("NEW.LOG", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("one\n", f);
    EXPECT_EQ(dos_fclose(f), 0);
    // The lower-case name has to reach the same file, or the two lines would end up in separate
    // files.
    f = dos_fopen("new.log", "a");
    ASSERT_NE(f, nullptr);
    std::fputs("two\n", f);
    EXPECT_EQ(dos_fclose(f), 0);
    EXPECT_EQ(read_host(host("NEW.LOG")), "one\ntwo\n");

    // Closing a bound socket leaves its entry in the tree, which TearDown's walk unlinks.
    close(sock);
    unlink(victim.c_str());
    rmdir(outside.c_str());
}

// A host file is replaced whole or not at all: the new contents take the name (and the old
// file's permissions) in one rename; a write that fails (here beyond the file size limit,
// as on a full disk) leaves the old file as it was and no temporary file; a link or a
// directory in the name's place is refused.
TEST_F(DosFiles, HostFileIsReplacedWholeOrNotAtAll) {
    make_file("out.json", "old");
    ASSERT_EQ(chmod(host("out.json").c_str(), 0640), 0);
    ASSERT_EQ(dos_host_write_file(host("out.json").c_str(), "new", 3), 0);
    EXPECT_EQ(read_host(host("out.json")), "new");
    struct stat st;
    ASSERT_EQ(stat(host("out.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(dos_host_write_file(host("fresh.json").c_str(), "x", 1), 0);

    const std::string big(65536, 'b');
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = dos_host_write_file(host("out.json").c_str(), big.data(), big.size());
    const int e = dos_error_number();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(e, EFBIG);
    EXPECT_EQ(read_host(host("out.json")), "new");

    make_file("target.txt", "t");
    ASSERT_EQ(symlink("target.txt", host("link.json").c_str()), 0);
    make_dir("dir.json");
    for (const char* name : {"link.json", "dir.json"}) {
        const int want = std::string(name) == "dir.json" ? EISDIR : DOS_ERR_LINK;
        EXPECT_EQ(dos_host_check_writable(host(name).c_str()), -1) << name;
        EXPECT_EQ(dos_error_number(), want) << name;
        EXPECT_EQ(dos_host_write_file(host(name).c_str(), "x", 1), -1) << name;
        EXPECT_EQ(dos_error_number(), want) << name;
    }
    EXPECT_STREQ(dos_error_text(DOS_ERR_LINK), "Is a symbolic link");
    EXPECT_EQ(read_host(host("target.txt")), "t");
    EXPECT_TRUE(std::filesystem::is_symlink(host("link.json")));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dir.json", "fresh.json", "link.json", "out.json",
                                               "target.txt"}));
}

// The names in the test's folder, sorted.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The process id of a child that has ended and been waited for: no process has it.
pid_t ended_pid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// The temporary files of writers killed outright (the name's pattern with the writer's
// process id) are removed by the next write of that name; one of a running process, of
// another name, a look-alike, a link or a folder is left alone. The new temporary file
// carries this process's id.
TEST_F(DosFiles, StaleTemporaryFilesOfKilledWritersAreSwept) {
    const std::string dead = std::to_string(ended_pid());
    const std::string alive = std::to_string(getpid());
    const std::vector<std::string> stale = {".out.json." + dead + ".AbC123",
                                            ".out.json." + dead + ".zz9ZZ9"};
    const std::vector<std::string> kept = {
        ".out.json." + alive + ".LiveOn",   // its writer runs
        ".other.json." + dead + ".AbC123",  // another list's
        ".out.json." + dead + ".AbC12",     // not the pattern: five letters
        ".out.json." + dead + ".AbC1234",   // seven
        ".out.json.0" + dead + ".AbC123",   // a leading zero
        ".out.json.x" + dead + ".AbC123",   // not a number
        "out.json." + dead + ".AbC123",     // not hidden
        ".out.json." + dead + ".Ab-123",    // not a letter or digit
    };
    for (const std::string& name : stale) make_file(name, "partial");
    for (const std::string& name : kept) make_file(name, "someone's");
    ASSERT_EQ(symlink("elsewhere", host(".out.json." + dead + ".Linked").c_str()), 0);
    make_dir(".out.json." + dead + ".Folder");

    std::string seen_temp;
    struct Look {
        std::string folder;
        std::string* seen;
    } look{root, &seen_temp};
    const DosHostFill fill = [](void* ctx, DosHostWrite write, void* sink) {
        auto* l = static_cast<Look*>(ctx);
        for (const std::string& name : folder_names(l->folder))
            if (name.rfind(".out.json." + std::to_string(getpid()) + ".", 0) == 0 &&
                name != ".out.json." + std::to_string(getpid()) + ".LiveOn")
                *l->seen = name;
        (void)write(sink, "new", 3);
    };
    ASSERT_EQ(dos_host_write_file_by(host("out.json").c_str(), fill, &look), 0);
    EXPECT_EQ(seen_temp.size(), std::string(".out.json.").size() + alive.size() + 7) << seen_temp;
    EXPECT_EQ(read_host(host("out.json")), "new");

    std::vector<std::string> want = kept;
    want.push_back("out.json");
    want.push_back(".out.json." + dead + ".Linked");
    want.push_back(".out.json." + dead + ".Folder");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder_names(root), want);
}

// Another writer of the same name may come between: it puts a file where there was none,
// or takes the old one away, while this one is written. Either way this write (the last to
// finish) takes the name, whole, and leaves no temporary file.
TEST_F(DosFiles, LastWriterOfOneNameTakesItWhole) {
    struct Case {
        bool old_file;  // the name holds a file when the write begins
        const char* meanwhile;
    };
    for (const Case c : {Case{false, "put"}, Case{true, "remove"}, Case{true, "replace"}}) {
        SCOPED_TRACE(c.meanwhile);
        (void)unlink(host("out.json").c_str());
        if (c.old_file) make_file("out.json", "old");
        struct Other {
            std::string target;
            std::string what;
        } other{host("out.json"), c.meanwhile};
        const DosHostFill fill = [](void* ctx, DosHostWrite write, void* sink) {
            auto* o = static_cast<Other*>(ctx);
            (void)write(sink, "mine", 4);
            if (o->what != "put") (void)unlink(o->target.c_str());
            if (o->what != "remove") {
                std::FILE* theirs = std::fopen(o->target.c_str(), "w");
                std::fputs("theirs", theirs);
                std::fclose(theirs);
            }
            (void)write(sink, " whole", 6);
        };
        ASSERT_EQ(dos_host_write_file_by(host("out.json").c_str(), fill, &other), 0);
        EXPECT_EQ(read_host(host("out.json")), "mine whole");
        EXPECT_EQ(folder_names(root), std::vector<std::string>{"out.json"});
    }
}

// An ending signal (SIGTERM, SIGHUP) that comes while a file is written abandons it: the
// write fails with EINTR, the old file stays as it was and no temporary file is left.
TEST_F(DosFiles, EndingSignalAbandonsTheFileBeingWritten) {
    struct sigaction saved[2];
    const int signals[2] = {SIGTERM, SIGHUP};
    for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &saved[i]);
    dos_install_signal_handlers();
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        make_file("out.json", "old");
        const DosHostFill fill = [](void* ctx, DosHostWrite write, void* sink) {
            (void)write(sink, "first block", 11);
            raise(*static_cast<int*>(ctx));
            (void)write(sink, "second block", 12);
        };
        EXPECT_EQ(dos_host_write_file_by(host("out.json").c_str(), fill, &sig), -1);
        EXPECT_EQ(dos_error_number(), EINTR);
        EXPECT_TRUE(dos_end_requested());
        EXPECT_EQ(read_host(host("out.json")), "old");
        EXPECT_EQ(folder_names(root), std::vector<std::string>{"out.json"});
        dos_reset();  // forgets the pending end
    }
    // Back to what the test program had (the other signals the layer set stay harmless).
    for (int i = 0; i < 2; ++i) sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace

// A file's identity from the directory search, and a delete that takes only that file:
// whatever now answers to the name, or lost its name to a clashing neighbour.
TEST_F(DosFiles, DeleteSameTakesOnlyTheFileTheSearchFound) {
    make_dir("d");
    // ReadMe.txt and readme.txt both become README.TXT in upper case, so only one can have that
    // name and the other gets an alias with a tilde. The contents are equal, so a file can be told
    // apart only by its identity.
    for (const char* n : {"d/ReadMe.txt", "d/readme.txt", "d/keep.txt", "d/gone.txt", "d/ro.txt"}) {
        make_file(n, "same");
    }
    chmod(host("d/ro.txt").c_str(), 0444);
    map_c();
    auto id_of = [&](const std::string& rel) {
        struct stat st;
        EXPECT_EQ(lstat(host(rel).c_str(), &st), 0) << rel;
        // The change time is joined into nanoseconds: 5 s and 7 ns give 5000000007. It belongs to
        // the identity because the host may give a deleted file's inode number to a new file.
        return DosFileId{uint64_t(st.st_dev), uint64_t(st.st_ino),
                         int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    };
    // The search's identities are the files' own; directories and "." have none.
    DosDta dta{};
    dos_set_dta(&dta);
    std::string alias;  // the 8.3 name of d/readme.txt, which clashes with d/ReadMe.txt
    int found = dos_find_first("D\\*.*", DOS_ATTR_DIRECTORY);
    int files = 0;
    for (; found == 0; found = dos_find_next()) {
        DosFileId id;
        if (dta.attribute & DOS_ATTR_DIRECTORY) {
            EXPECT_EQ(dos_found_id(&dta, &id), -1) << dta.name;
            continue;
        }
        ASSERT_EQ(dos_found_id(&dta, &id), 0) << dta.name;
        std::string name = dta.name;
        // The other names fit 8.3 and do not clash, so a tilde can only mark the clashing file's
        // alias.
        if (name.find('~') != std::string::npos) alias = name;
        const char* rel = name == "README.TXT" ? "d/ReadMe.txt"
                          : name == alias      ? "d/readme.txt"
                                               : nullptr;
        if (rel != nullptr) {
            EXPECT_EQ(id, id_of(rel)) << name;
        }
        files++;
    }
    // The five files made above; "." and ".." were passed over as directories.
    EXPECT_EQ(files, 5);
    ASSERT_FALSE(alias.empty());
    // Both identities are taken now, because id_of needs the file to exist and ReadMe.txt is about
    // to go.
    const DosFileId upper = id_of("d/ReadMe.txt"), lower = id_of("d/readme.txt");

    std::string now;
    // README.TXT is ReadMe.txt; once that is gone, the name reaches readme.txt instead.
    EXPECT_EQ(dos_locate_file("D\\README.TXT", upper, &now), 0);
    EXPECT_EQ(now, "D\\README.TXT");
    ASSERT_EQ(unlink(host("d/ReadMe.txt").c_str()), 0);
    // The result has three values: 0 when the file is found, with its present name in now; 1 when
    // another file answers to the name; -1 when nothing does. Here README.TXT leads to readme.txt,
    // whose identity differs from upper.
    EXPECT_EQ(dos_locate_file("D\\README.TXT", upper, &now), 1);
    EXPECT_EQ(dos_delete_same("D\\README.TXT", upper), 1);
    // The delete was asked for by a name that now belongs to this file, so its survival shows that
    // the identity was compared first.
    EXPECT_EQ(read_host(host("d/readme.txt")), "same");
    // readme.txt lost its alias to the freed name, and is found under the one it has now.
    EXPECT_EQ(dos_locate_file(("D\\" + alias).c_str(), lower, &now), 0);
    EXPECT_EQ(now, "D\\README.TXT");

    // A file put in another's place under its name is not the file.
    const DosFileId keep = id_of("d/keep.txt");
    make_file("d/new.tmp", "same");
    // The host rename replaces keep.txt, leaving the same name and content on a different inode,
    // so the identity taken before no longer matches.
    ASSERT_EQ(rename(host("d/new.tmp").c_str(), host("d/keep.txt").c_str()), 0);
    EXPECT_EQ(dos_delete_same("D\\KEEP.TXT", keep), 1);
    EXPECT_EQ(dos_locate_file("D\\KEEP.TXT", keep, &now), 1);
    // Gone, read-only, and the file itself.
    const DosFileId gone = id_of("d/gone.txt");
    ASSERT_EQ(unlink(host("d/gone.txt").c_str()), 0);
    EXPECT_EQ(dos_locate_file("D\\GONE.TXT", gone, &now), -1);
    EXPECT_EQ(dos_delete_same("D\\GONE.TXT", gone), -1);
    // The identity matches here, so what stops the delete is the read-only attribute, as with
    // dos_delete.
    EXPECT_EQ(dos_delete_same("D\\RO.TXT", id_of("d/ro.txt")), -1);
    EXPECT_EQ(dos_error_number(), EACCES);
    EXPECT_EQ(dos_delete_same("D\\README.TXT", lower), 0);
    struct stat st;
    // Checked on the host: of the three files looked at, only the one whose identity matched and
    // which was writable is gone.
    EXPECT_NE(lstat(host("d/readme.txt").c_str(), &st), 0);
    EXPECT_EQ(lstat(host("d/keep.txt").c_str(), &st), 0);
    EXPECT_EQ(lstat(host("d/ro.txt").c_str(), &st), 0);
}
