#include "gui/gui_support.h"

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

int start_xvfb(std::string& failure)
{
    // Xvfb writes the number of the display it took to this pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        failure = "no pipe for Xvfb";
        return -1;
    }
    int pid = fork();
    if (pid < 0) {
        failure = "cannot start Xvfb";
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    const char* why = ": the desktop tests need a working X server, they do not pass without one";
    if (number.empty()) {
        end_process(pid, SIGTERM);
        failure = std::string("Xvfb could not start") + why;
        return -1;
    }
    const std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // A sanitized build of the program checks its leaks at exit.
    setenv("LSAN_OPTIONS", "suppressions=" TARSIMEL_TEST_DATA "/../gui/lsan.supp", 1);
    if (!wait_for([] { return tool({"xdotool", "getmouselocation"}).status == 0; }, 15)) {
        end_process(pid, SIGTERM);
        failure = "Xvfb did not answer on display " + name + why;
        return -1;
    }
    return pid;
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
        if (!id.empty() || pid < 0)
            return id;
        std::fprintf(stderr, "%s showed no window titled %s in 45 s: starting it once more\n", argv[0].c_str(),
                     title.c_str());
        end_process(pid, SIGKILL);
    }
    return std::string();
}
