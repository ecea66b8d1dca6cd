// Message boxes: the one path by which every module reports a fault to the
// user. An error ends the program with status 255 once it has been shown; a
// warning lets the caller go on; the status line shows progress.
#pragma once

struct message_boxes {
    virtual ~message_boxes() = default;
    // Shows an error. The program ends after it returns; an implementation
    // may also throw (tests do) to leave the failing operation.
    virtual void error(const char* text) = 0;
    virtual void warning(const char* text) = 0;
    virtual void status(const char* text) = 0;
};

// The front end installs its implementation once, before any thread starts.
// Without one, the terminal implementation is used.
void install_message_boxes(message_boxes* boxes);
message_boxes* installed_message_boxes();

[[noreturn]] void show_error(const char* text);
void show_warning(const char* text);
void show_status(const char* text);

// printf-style forms for messages built from a format and values.
[[noreturn]] void show_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_warningf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_statusf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Error: TEXT" and "Warning: TEXT" on stderr, one newline added only when
// the text has none. Status lines go to the status sink, silent by default.
struct terminal_messages : message_boxes {
    void error(const char* text) override;
    void warning(const char* text) override;
    void status(const char* text) override;
    bool print_status = false;
};
