#include "ui/desktop_main.h"

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "core/messages.h"
#include "core/version.h"
#include "evo/experiment.h"
#include "ui/desktop.h"
#include "ui/main_window.h"
#include "ui/qt_messages.h"

int desktop_main(int argc, char** argv)
{
    // Before Qt, which would end the program where no display can be had.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0) {
            std::printf(
                "usage: tarsimel [-C DIR]\n"
                "       tarsimel --help | --version\n"
                "The desktop program: starts up in DIR (default: the current directory).\n");
            return 0;
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            print_version(stdout, "tarsimel");
            return 0;
        }
    }
    // Qt takes its own options (-platform, -display, ...) out of argv.
    QApplication app(argc, argv);
    const char* dir = ".";
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-C") == 0 && k + 1 < argc) {
            dir = argv[++k];
        } else {
            std::fprintf(stderr, "tarsimel: unexpected argument %s\nusage: tarsimel [-C DIR]\n", argv[k]);
            return 2;
        }
    }

    auto ex = std::make_unique<experiment>();
    qt_message_boxes boxes;
    install_message_boxes(&boxes);
    desktop d;
    d.ex = ex.get();
    d.boxes = &boxes;

    // The surface first: the window shows it from its first paint.
    desktop_display display(d, 1024, 768);
    main_window window(d);
    window.show();

    if (chdir(dir) != 0)
        show_errorf("cannot enter the experiment directory %s", dir);
    desktop_hooks hooks;
    hooks.d = &d;
    desktop_startup(d, window, hooks);
    d.has_worker = true;
    std::thread worker(desktop_worker, std::ref(d));

    const int status = app.exec();

    // The window waited for the worker to leave its command; this only
    // ends an idle loop.
    desktop_quit(d);
    worker.join();
    ex->hooks = nullptr;
    install_message_boxes(nullptr);
    return status;
}
