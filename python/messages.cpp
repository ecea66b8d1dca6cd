#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    return t;
}

} // namespace

tarsimel_fault::tarsimel_fault(std::string t, std::string d) : text(std::move(t)), detail(std::move(d))
{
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
        w.swap(the_boxes.pending);
    }
    for (const auto& [text, detail] : w) {
        std::string whole = detail.empty() ? text : text + "\n" + detail;
        if (PyErr_WarnEx(warning_type, whole.c_str(), 1) != 0)
            throw py::error_already_set();
    }
}

bool take_last_warning(std::string& text, std::string& detail)
{
    std::lock_guard<std::mutex> hold(the_boxes.lock);
    if (the_boxes.pending.empty())
        return false;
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
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const tarsimel_fault& f) {
            py::object e = py::reinterpret_borrow<py::object>(error_type)(f.whole);
            e.attr("text") = f.text;
            e.attr("detail") = f.detail;
            PyErr_SetObject(error_type, e.ptr());
        }
    });
    install_message_boxes(&the_boxes);
}

in_dir::in_dir(const std::string& dir)
{
    saved_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(dir.c_str()) != 0) {
        int err = errno;
        if (saved_ >= 0)
            ::close(saved_);
        saved_ = -1;
        show_error("cannot enter the experiment directory", system_detail(dir.c_str(), err).text);
    }
}

in_dir::~in_dir()
{
    if (saved_ >= 0) {
        (void)!::fchdir(saved_);
        ::close(saved_);
    }
}
