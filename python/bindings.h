// Shared by the parts of the Python module: the message boxes that turn an
// error into a Python exception and a warning into a Python warning, and the
// working directory of a call.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/messages.h"

namespace py = pybind11;

// An "Error:" message: raised in Python as tarsimel.Error(text, detail).
struct tarsimel_fault : std::exception {
    std::string text, detail, whole;
    tarsimel_fault(std::string t, std::string d);
    const char* what() const noexcept override { return whole.c_str(); }
};

// error() throws, so the failing operation is left and the process goes on;
// warnings wait until the call returns to Python (they may come from a
// thread without the interpreter's lock).
struct python_boxes : message_boxes {
    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char*) override {}
    void error_detail(const char* text, const char* detail) override;
    void warning_detail(const char* text, const char* detail) override;

    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> pending;
};

void install_python_messages(py::module_& m);
// The last waiting warning, taken from the queue: a reader whose warning
// means nothing was read raises it instead. False when none waits.
bool take_last_warning(std::string& text, std::string& detail);
// Issues the waiting warnings as tarsimel.Warning; with the lock held. A
// warning that the filters make an error is raised (error_already_set).
void flush_warnings();

// Runs f with the waiting warnings issued after it, also when it fails.
template <class F> auto with_messages(F&& f) -> decltype(f())
{
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            flush_warnings();
        } else {
            auto result = f();
            flush_warnings();
            return result;
        }
    } catch (...) {
        // A warning raised as an error would hide the fault: the fault wins.
        try {
            flush_warnings();
        } catch (...) {
        }
        throw;
    }
}

// The program reads and writes its files by names relative to the working
// directory. The module never changes the process's: each call that needs
// the experiment's runs on a thread of its own whose working directory
// (its own, unshared from the process's) is the experiment directory; the
// threads that one starts share it. Python code meanwhile, the progress
// callbacks included, sees its own working directory (but where threads
// cannot have their own: see messages.cpp). That thread's messages go to
// the module's boxes.
class dir_thread {
public:
    dir_thread(const std::string& dir, std::function<void()> body);
    ~dir_thread();
    dir_thread(const dir_thread&) = delete;
    dir_thread& operator=(const dir_thread&) = delete;

    // Waits for the end and raises what the body raised.
    void join();

private:
    std::exception_ptr failure_;
    std::thread thread_;
};

// Runs body in dir on a dir_thread, the interpreter's lock released
// meanwhile (if held); raises what body raised.
void run_in_dir(const std::string& dir, std::function<void()> body);

// Marks the calls of a progress callback on this thread while it lives:
// their messages go to the module's boxes whatever the run installed (a
// replication's boxes would wait for the lock of the run that waits for
// the callback).
struct in_callback {
    in_callback();
    ~in_callback();
};

void bind_experiment(py::module_& m);
void bind_readers(py::module_& m);
void bind_stepping(py::module_& m);

#include <memory>

#include "evo/experiment.h"
#include "run/param_set.h"

// tarsimel.Experiment: the record after start-up in its directory, with the
// parameters set from Python. Every run works on a copy of it, so that it
// stays as started.
struct py_experiment {
    std::string dir; // absolute
    std::vector<param_override> overrides;
    std::unique_ptr<experiment> ex;

    // A fresh start-up with the overrides; the record is replaced only when
    // it succeeds.
    void start();
    // A copy for one run; real_robot 0 or 1 sets the mode (-1: as
    // configured). A copy in real-robot mode opens its own link to the
    // configured port (the link is not copied).
    std::unique_ptr<experiment> copy(int real_robot = -1) const;
};
