/*
 * Carries the library's errors and warnings to Python and runs work in a chosen directory. Errors
 * are thrown as tarsimel_fault and become tarsimel.Error in the registered translator; warnings
 * collect in the_boxes.pending, under its lock, until flush_warnings issues them or
 * take_last_warning removes one. install_python_messages has to run first, since it creates the
 * two exception types. A dir_thread does its work on a fresh thread, keeps a failure and hands it
 * over in join; run_in_dir wraps that in one blocking call.
 */
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bindings.h"

namespace {

python_boxes the_boxes;
PyObject* error_type = nullptr;
PyObject* warning_type = nullptr;

// The texts of some messages end in a newline the terminal wants.
std::string trimmed(const char* s)
{
    std::string t = s ? s : "";
    // Only trailing newlines and spaces go: "Saved. \n" gives "Saved.", and a null pointer gives
    // "".
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    return t;
}

} // namespace

tarsimel_fault::tarsimel_fault(std::string t, std::string d) : text(std::move(t)), detail(std::move(d))
{
    // Built from the members, because t and d have already been moved from.
    whole = detail.empty() ? text : text + "\n" + detail;
}

void python_boxes::error(const char* text) { throw tarsimel_fault(trimmed(text), ""); }

void python_boxes::error_detail(const char* text, const char* detail)
{
    throw tarsimel_fault(trimmed(text), trimmed(detail));
}

void python_boxes::warning(const char* text) { warning_detail(text, nullptr); }

void python_boxes::warning_detail(const char* text, const char* detail)
{
    std::lock_guard<std::mutex> hold(lock);
    pending.emplace_back(trimmed(text), trimmed(detail));
}

void flush_warnings()
{
    std::vector<std::pair<std::string, std::string>> w;
    {
        std::lock_guard<std::mutex> hold(the_boxes.lock);
        // Swapped out so that the lock is not held while Python's warning code runs, which may
        // call back into user code.
        w.swap(the_boxes.pending);
    }
    for (const auto& [text, detail] : w) {
        std::string whole = detail.empty() ? text : text + "\n" + detail;
        // Needs the GIL. A nonzero result means a warning filter turned the warning into an
        // exception, which is already set in Python.
        if (PyErr_WarnEx(warning_type, whole.c_str(), 1) != 0)
            throw py::error_already_set();
    }
}

bool take_last_warning(std::string& text, std::string& detail)
{
    std::lock_guard<std::mutex> hold(the_boxes.lock);
    if (the_boxes.pending.empty())
        return false;
    // The newest warning is taken; older ones stay pending for flush_warnings.
    text = the_boxes.pending.back().first;
    detail = the_boxes.pending.back().second;
    the_boxes.pending.pop_back();
    return true;
}

void install_python_messages(py::module_& m)
{
    error_type = PyErr_NewExceptionWithDoc("tarsimel.Error",
                                           "An error message of the program. Attributes: text (the message) "
                                           "and detail (the file or device and the system's reason, or '').",
                                           PyExc_RuntimeError, nullptr);
    warning_type = PyErr_NewExceptionWithDoc("tarsimel.Warning",
                                             "A warning message of the program; the detail line follows the "
                                             "text on a second line.",
                                             PyExc_UserWarning, nullptr);
    m.add_object("Error", py::handle(error_type));
    m.add_object("Warning", py::handle(warning_type));
    // An exception of another type leaves the lambda again, which is how pybind11 passes it on to
    // the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const tarsimel_fault& f) {
            // The instance is built here, not by PyErr_SetObject, so that text and detail can be
            // attached to it.
            py::object e = py::reinterpret_borrow<py::object>(error_type)(f.whole);
            e.attr("text") = f.text;
            e.attr("detail") = f.detail;
            PyErr_SetObject(error_type, e.ptr());
        }
    });
    install_message_boxes(&the_boxes);
}

namespace {

thread_local int callbacks = 0;

} // namespace

in_callback::in_callback()
{
    // Counted per thread, so nested callbacks install once: 0 to 1 installs, 1 to 2 does not, and
    // only the return to 0 uninstalls.
    if (callbacks++ == 0)
        install_thread_message_boxes(&the_boxes);
}

in_callback::~in_callback()
{
    if (--callbacks == 0)
        install_thread_message_boxes(nullptr);
}

namespace {

// Where a thread cannot have a working directory of its own (a sandbox
// that refuses unshare, or TARSIMEL_SHARED_CWD set), the process's is
// changed for the call and changed back, one call at a time.
std::mutex shared_dir_lock;

bool shared_cwd_forced()
{
    const char* v = std::getenv("TARSIMEL_SHARED_CWD");
    // Unset, empty and "0" mean no; any other value, even "no", means yes.
    return v && *v && std::strcmp(v, "0") != 0;
}

// The process's working directory back as it was (a handle: it needs no
// right to read the directory, and works for one removed meanwhile).
struct way_back {
    int fd = -1;
    ~way_back()
    {
        if (fd >= 0) {
            (void)!::fchdir(fd);
            ::close(fd);
        }
    }
};

} // namespace

dir_thread::dir_thread(const std::string& dir, std::function<void()> body)
{
    // Read on the calling thread: callbacks is thread_local and would be 0 inside the new one.
    const bool from_callback = callbacks > 0;
    thread_ = std::thread([this, dir, from_callback, body = std::move(body)] {
        try {
            install_thread_message_boxes(&the_boxes);
            // Declared before way_back, so destroyed after it: the directory is restored before
            // the next call can take the lock.
            std::unique_lock<std::mutex> shared(shared_dir_lock, std::defer_lock);
            way_back back;
            // The working directory of this thread alone (and of the
            // threads it starts): the process's stays as it is.
            int refused = 0;
            if (shared_cwd_forced())
                refused = EPERM;
            else if (::unshare(CLONE_FS) != 0)
                refused = errno;
            if (refused) {
                if (!from_callback)
                    shared.lock();
                else if (!shared.try_lock())
                    // The evolution holds the process's working directory
                    // and waits for this callback.
                    show_error("cannot change the working directory in a progress callback of evolve",
                               system_detail("unshare", refused).text);
                // Opened only once the lock is held; earlier, "." could be another call's
                // temporary directory.
                back.fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (back.fd < 0) {
                    int err = errno;
                    show_error("cannot note the working directory to come back to", system_detail(".", err).text);
                }
            }
            if (::chdir(dir.c_str()) != 0) {
                int err = errno;
                show_error("cannot enter the experiment directory", system_detail(dir.c_str(), err).text);
            }
            body();
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept for
            // join.
            failure_ = std::current_exception();
        }
    });
}

dir_thread::~dir_thread()
{
    // Destroying a joinable std::thread terminates the process, and the thread still uses this
    // object.
    if (thread_.joinable())
        thread_.join();
}

void dir_thread::join()
{
    thread_.join();
    if (failure_)
        std::rethrow_exception(failure_);
}

void run_in_dir(const std::string& dir, std::function<void()> body)
{
    dir_thread t(dir, std::move(body));
    if (PyGILState_Check()) {
        // Released while waiting, so that a body that needs the GIL can take it.
        py::gil_scoped_release free;
        t.join();
    } else {
        t.join();
    }
}
