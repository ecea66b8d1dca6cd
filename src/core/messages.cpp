/*
 * Sends errors, warnings and status lines to the boxes in force: the calling thread's own if it
 * has installed some, else those installed for all, at first the terminal's. The printf-style
 * forms build their text in a local buffer and go through the plain ones, so the exit after an
 * error sits in the two show_error functions alone. The detail builders make the second line of a
 * message; boxes that don't override the detail calls get both lines joined as one text.
 */
#include "core/messages.h"
#include "core/input_files.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

terminal_messages default_boxes;
std::atomic<message_boxes*> installed_boxes{&default_boxes};
thread_local message_boxes* thread_boxes = nullptr;

message_boxes* current_boxes() { return thread_boxes ? thread_boxes : installed_boxes.load(); }

// A closed or broken stderr must not end a run: failed writes are ignored.
void print_line(const char* prefix, const char* text)
{
    size_t n = std::strlen(text);
    // The test of n keeps text[n - 1] in bounds for an empty text, which prints as the prefix and
    // a newline.
    bool has_newline = n > 0 && text[n - 1] == '\n';
    std::fprintf(stderr, "%s%s%s", prefix, text, has_newline ? "" : "\n");
    std::fflush(stderr);
}

void print_lines(const char* prefix, const char* text, const char* detail)
{
    print_line(prefix, text);
    if (detail && detail[0] != '\0')
        print_line("", detail);
}

// text (without its own final newline), a newline and detail.
void join_lines(char* out, size_t size, const char* text, const char* detail)
{
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        --n;
    std::snprintf(out, size, "%.*s\n%s", static_cast<int>(n), text, detail);
}

} // namespace

// Only the pointer is kept: the boxes must outlive every message shown through them.
void install_message_boxes(message_boxes* boxes) { installed_boxes.store(boxes ? boxes : &default_boxes); }

message_boxes* installed_message_boxes() { return installed_boxes.load(); }

void install_thread_message_boxes(message_boxes* boxes) { thread_boxes = boxes; }

void show_error(const char* text)
{
    current_boxes()->error(text);
    // No result file is completed after an error: leave at once.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers and need not flush open streams, hence the two
    // fflush calls before it.
    std::_Exit(255);
}

void show_warning(const char* text) { current_boxes()->warning(text); }

void show_error(const char* text, const char* detail)
{
    if (!detail || detail[0] == '\0')
        show_error(text);
    current_boxes()->error_detail(text, detail);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(255);
}

void show_warning(const char* text, const char* detail)
{
    if (!detail || detail[0] == '\0')
        show_warning(text);
    else
        current_boxes()->warning_detail(text, detail);
}

message_detail system_detail(const char* path, int errnum)
{
    message_detail d;
    // strerror's text may be overwritten by a later call, so it is copied into d at once.
    std::snprintf(d.text, sizeof d.text, "%s: %s", path, system_reason(errnum));
    return d;
}

message_detail line_detail(const char* path, int line)
{
    message_detail d;
    std::snprintf(d.text, sizeof d.text, "%s:%d", path, line);
    return d;
}

message_detail read_detail(std::FILE* f, const char* path)
{
    // Counted from the start of the file up to where reading stopped: the
    // line of the word that stopped it, or, when reading ran out (at white
    // space or the end), the line of the last word read. The position is
    // restored for whatever follows.
    long at = f ? std::ftell(f) : -1;
    // Without a file, or with one that has no position (a pipe), the path alone is given.
    if (at < 0) {
        message_detail d;
        std::snprintf(d.text, sizeof d.text, "%s", path);
        return d;
    }
    int line = 1;
    int last_word_line = 1;
    std::rewind(f);
    for (long k = 0; k < at; ++k) {
        int c = std::getc(f);
        if (c == EOF)
            break;
        if (c == '\n')
            ++line;
        else if (!std::isspace(c))
            last_word_line = line;
    }
    int next = std::getc(f);
    // This also drops an end-of-file or error mark set before the call, so a caller that needs
    // feof or ferror must test it first.
    std::clearerr(f);
    std::fseek(f, at, SEEK_SET);
    return line_detail(path, next == EOF || std::isspace(next) ? last_word_line : line);
}

void message_boxes::error_detail(const char* text, const char* detail)
{
    // Room for a formatted text (at most 1023 characters), the newline, a message_detail (at most
    // 1099) and the final zero, 2124 in all; snprintf cuts anything longer.
    char joined[2200];
    join_lines(joined, sizeof joined, text, detail);
    error(joined);
}

void message_boxes::warning_detail(const char* text, const char* detail)
{
    char joined[2200];
    join_lines(joined, sizeof joined, text, detail);
    warning(joined);
}

void show_status(const char* text) { current_boxes()->status(text); }

// A macro because va_start must run in the variadic function itself, on its last named parameter.
// It declares the buffer in that function, and vsnprintf cuts the text to 1023 characters.
#define FORMAT_TEXT(text, format)                                                                                      \
    char text[1024];                                                                                                   \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    std::vsnprintf(text, sizeof text, format, args);                                                                   \
    va_end(args)

void show_errorf(const char* format, ...)
{
    FORMAT_TEXT(text, format);
    show_error(text);
}

void show_warningf(const char* format, ...)
{
    FORMAT_TEXT(text, format);
    show_warning(text);
}

void show_statusf(const char* format, ...)
{
    FORMAT_TEXT(text, format);
    show_status(text);
}

void show_errorf_detail(const char* detail, const char* format, ...)
{
    FORMAT_TEXT(text, format);
    show_error(text, detail);
}

void show_warningf_detail(const char* detail, const char* format, ...)
{
    FORMAT_TEXT(text, format);
    show_warning(text, detail);
}

#undef FORMAT_TEXT

void terminal_messages::error(const char* text) { print_line("Error: ", text); }

void terminal_messages::warning(const char* text) { print_line("Warning: ", text); }

void terminal_messages::error_detail(const char* text, const char* detail) { print_lines("Error: ", text, detail); }

void terminal_messages::warning_detail(const char* text, const char* detail) { print_lines("Warning: ", text, detail); }

void terminal_messages::status(const char* text)
{
    if (print_status)
        print_line("", text);
}
