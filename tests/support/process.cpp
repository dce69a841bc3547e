/*
 * Runs child programs with their output captured in temporary files, and prepares a copy of a
 * program for a run as another user. start_process merges the environment, forks, and returns the
 * pid with two open descriptors. finish_process takes these over: it reaps the child, reads both
 * files and closes them, so it is called once per started child. Because the output goes to files
 * and not pipes, a child that prints a lot does not block while nobody reads.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "support/waits.h"

extern char** environ;

namespace {

std::string slurp(int fd) {
    std::string s;
    char buf[4096];
    // The child's descriptors share this file offset, which its writes have moved forward, so
    // reading has to start again from the beginning.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
}

}  // namespace

StartedProcess start_process(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, const std::string& cwd) {
    // Keyed by name, so an entry of env replaces the inherited one instead of standing beside it.
    // "LANG=C" sets LANG, "LANG=" removes it, and an entry without '=' is ignored.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const std::string& e : env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos) continue;
        if (eq + 1 == e.size())
            vars.erase(e.substr(0, eq));
        else
            vars[e.substr(0, eq)] = e.substr(eq + 1);
    }
    std::vector<std::string> env_strings;
    env_strings.reserve(vars.size());
    for (auto& [k, v] : vars) {
        std::string entry = k;
        entry += '=';
        entry += v;
        env_strings.push_back(std::move(entry));
    }

    char out_name[] = "/tmp/zep-out-XXXXXX";
    char err_name[] = "/tmp/zep-err-XXXXXX";
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    // With their names gone, the files live only as long as a descriptor is open on them, so
    // nothing is left in /tmp even if the test dies.
    unlink(out_name);
    unlink(err_name);

    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        setsid();  // no controlling terminal: ZEP runs headless
        // _exit skips the exit handlers and stdio buffers copied from the test process. A failed
        // chdir or execve shows up as exit code 127.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        envp.reserve(env_strings.size() + 1);
        for (std::string& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        // execve does not search PATH, and a relative args[0] is resolved after the chdir above.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return StartedProcess{pid, out_fd, err_fd};
}

ProcessResult finish_process(const StartedProcess& child, int timeout_s) {
    ProcessResult result;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs, so the condition holds only once the
    // child has been reaped and status filled in.
    const bool ended = wait_until([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; },
                                  timeout_s * 1000, 10);
    if (!ended) {
        // The second waitpid blocks until the killed child is reaped. A timeout therefore normally
        // shows as signal 9 with exit_code still -1.
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = slurp(child.out_fd);
    result.err = slurp(child.err_fd);
    close(child.out_fd);
    close(child.err_fd);
    return result;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd, int timeout_s) {
    return finish_process(start_process(argv, env, cwd), timeout_s);
}

std::string zep_program() {
    return std::string(ZEP_BINARY_DIR) + "/zep";
}

OtherUserZep zep_for_other_user(const std::string& dir, const std::string& program,
                                const std::string& tsan_options) {
    namespace fs = std::filesystem;
    const fs::perms all_read = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    const fs::perms all_run =
        all_read | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    OtherUserZep zep;
    zep.program = (fs::path(dir) / "zep").string();
    fs::copy_file(program, zep.program, fs::copy_options::overwrite_existing);
    fs::permissions(zep.program, all_run);
    if (tsan_options.empty()) return zep;
    // The options are separated by blanks or colons; only the suppressions file moves.
    std::string options;
    // Splits the options and joins them again with blanks. With dir "/tmp/x",
    // "halt_on_error=1:suppressions=/a/t.supp" becomes "halt_on_error=1
    // suppressions=/tmp/x/tsan.supp". Doubled separators give empty pieces, which are dropped.
    size_t at = 0;
    while (at < tsan_options.size()) {
        size_t end = tsan_options.find_first_of(" :", at);
        if (end == std::string::npos) end = tsan_options.size();
        std::string option = tsan_options.substr(at, end - at);
        const std::string key = "suppressions=";
        if (option.compare(0, key.size(), key) == 0) {
            const fs::path copy = fs::path(dir) / "tsan.supp";
            fs::copy_file(option.substr(key.size()), copy, fs::copy_options::overwrite_existing);
            fs::permissions(copy, all_read);
            option = key + copy.string();
        }
        if (!option.empty()) options += (options.empty() ? "" : " ") + option;
        at = end + 1;
    }
    zep.env.push_back("TSAN_OPTIONS=" + options);
    return zep;
}

OtherUserZep zep_for_other_user(const std::string& dir) {
    const char* tsan = std::getenv("TSAN_OPTIONS");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return zep_for_other_user(dir, zep_program(), tsan != nullptr ? tsan : "");
}

void remove_test_tree(const std::string& path) {
    (void)wait_until(
        [&path] {
            // A failed removal returns false and is tried again; a path that does not exist is no
            // error and ends the wait at once.
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            return !ec;
        },
        5000, 100);
}
