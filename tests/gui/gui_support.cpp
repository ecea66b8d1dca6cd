#include "gui/gui_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

run_result tool(const std::vector<std::string>& args)
{
    // Without a window manager some xdotool waits (windowfocus --sync) may
    // never end: a time limit makes such a wait a failed step, not a hung test.
    std::vector<std::string> argv = {"/usr/bin/env", "timeout", "30"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

bool have_tool(const char* name)
{
    return run_program({"/bin/sh", "-c", std::string("command -v ") + name + " >/dev/null"}).status == 0;
}

namespace {

// Whether display number belongs to the Xvfb of pid: its lock file holds
// the pid of the server that took it.
bool display_is_ours(int number, int pid)
{
    std::string text = read_file("/tmp/.X" + std::to_string(number) + "-lock");
    text.erase(0, text.find_first_not_of(" \n"));
    return !text.empty() && std::atoi(text.c_str()) == pid;
}

// An Xvfb on display number, or -1 when that display is another's. A
// number given, not left to -displayfd: a server picking its own skips the
// lock file, and one starting beside it may take over its socket path and
// leave it unreachable.
int start_xvfb_on(int number, bool& taken)
{
    taken = false;
    const std::string name = ":" + std::to_string(number);
    int pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    setenv("DISPLAY", name.c_str(), 1);
    bool gone = false;
    const bool up = wait_for(
        [&] {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                gone = true;
                return true;
            }
            return display_is_ours(number, pid) && tool({"xdotool", "getmouselocation"}).status == 0;
        },
        15);
    if (gone) {
        // Another server holds the display (or Xvfb is missing: the caller
        // tells).
        taken = true;
        return -1;
    }
    if (!up) {
        end_process(pid, SIGTERM);
        return -1;
    }
    return pid;
}

} // namespace

int start_xvfb(std::string& failure)
{
    const char* why = ": the desktop tests need a working X server, they do not pass without one";
    // Numbers spread by process, so that tests started together seldom try
    // the same ones.
    const int first = 100 + static_cast<int>(getpid() % 400);
    for (int k = 0; k < 40; ++k) {
        bool taken = false;
        const int number = first + k * 7 % 400;
        const int pid = start_xvfb_on(number, taken);
        if (pid > 0) {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // A sanitized build of the program checks its leaks at exit.
            setenv("LSAN_OPTIONS", "suppressions=" TARSIMEL_TEST_DATA "/../gui/lsan.supp", 1);
            return pid;
        }
        if (!taken) {
            failure = "Xvfb did not answer on display :" + std::to_string(number) + why;
            return -1;
        }
    }
    failure = std::string("Xvfb could not start on any display tried") + why;
    return -1;
}

void end_process(int& pid, int signal_number)
{
    if (pid <= 0)
        return;
    kill(pid, signal_number);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string start_with_window(const std::vector<std::string>& argv, const std::string& title, int& pid,
                              std::string& failure)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        pid = spawn_program(argv, ".", 2);
        std::string id;
        failure = "no window titled " + title;
        wait_for(
            [&] {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    failure = argv[0] + " ended before it showed its window, status " +
                              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                    return true;
                }
                run_result r = tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
                if (r.status != 0 || r.out.empty())
                    return false;
                id = r.out.substr(0, r.out.find('\n'));
                return true;
            },
            45);
        if (!id.empty())
            return id;
        if (pid < 0) {
            // Under a heavy load a program now and then cannot connect to
            // a server just started (the xcb plugin gives up at once): a
            // second start tells that from a program that cannot start.
            if (attempt > 0)
                return id;
            std::fprintf(stderr, "%s: starting it once more\n", failure.c_str());
            pause_ms(500);
            continue;
        }
        std::fprintf(stderr, "%s showed no window titled %s in 45 s: starting it once more\n", argv[0].c_str(),
                     title.c_str());
        end_process(pid, SIGKILL);
    }
    return std::string();
}
