// Message boxes: the one path by which every module reports a fault to the
// user. An error ends the program with status 255 once it has been shown; a
// warning lets the caller go on; the status line shows progress.
#pragma once

#include <cstdio>

struct message_boxes {
    virtual ~message_boxes() = default;
    // Shows an error. The program ends after it returns; an implementation
    // may also throw (tests do) to leave the failing operation.
    virtual void error(const char* text) = 0;
    virtual void warning(const char* text) = 0;
    virtual void status(const char* text) = 0;
    // The same with a second line naming the file or device involved and
    // the system's reason. By default both lines go to error() or warning()
    // as one text, so that every front end shows them.
    virtual void error_detail(const char* text, const char* detail);
    virtual void warning_detail(const char* text, const char* detail);
};

// The front end installs its implementation once, before any thread starts.
// Without one, the terminal implementation is used.
void install_message_boxes(message_boxes* boxes);
message_boxes* installed_message_boxes();
// A thread's own boxes, installed by that thread, come before the ones
// installed for all (null: back to those). The desktop's window thread
// shows its boxes itself; every other thread asks it.
void install_thread_message_boxes(message_boxes* boxes);

[[noreturn]] void show_error(const char* text);
void show_warning(const char* text);
void show_status(const char* text);

// With a detail line (see message_detail below); a null detail is none.
[[noreturn]] void show_error(const char* text, const char* detail);
void show_warning(const char* text, const char* detail);

// The second line of a message: "PATH: REASON" with the system's reason for
// errnum, or "PATH:LINE" for a fault in a file being read.
struct message_detail {
    char text[1100];
};
message_detail system_detail(const char* path, int errnum);
message_detail line_detail(const char* path, int line);
// "PATH:LINE" for the line f is being read at.
message_detail read_detail(std::FILE* f, const char* path);

// printf-style forms for messages built from a format and values.
[[noreturn]] void show_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_warningf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_statusf(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void show_errorf_detail(const char* detail, const char* format, ...) __attribute__((format(printf, 2, 3)));
void show_warningf_detail(const char* detail, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "Error: TEXT" and "Warning: TEXT" on stderr, one newline added only when
// the text has none. Status lines go to the status sink, silent by default.
// With a detail, the detail follows on the next line.
struct terminal_messages : message_boxes {
    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char* text) override;
    void error_detail(const char* text, const char* detail) override;
    void warning_detail(const char* text, const char* detail) override;
    bool print_status = false;
};
