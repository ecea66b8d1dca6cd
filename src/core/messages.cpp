#include "core/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

terminal_messages default_boxes;
std::atomic<message_boxes*> current_boxes{&default_boxes};

void print_line(const char* prefix, const char* text)
{
    size_t n = std::strlen(text);
    bool has_newline = n > 0 && text[n - 1] == '\n';
    std::fprintf(stderr, "%s%s%s", prefix, text, has_newline ? "" : "\n");
    std::fflush(stderr);
}

} // namespace

void install_message_boxes(message_boxes* boxes)
{
    current_boxes.store(boxes ? boxes : &default_boxes);
}

message_boxes* installed_message_boxes() { return current_boxes.load(); }

void show_error(const char* text)
{
    current_boxes.load()->error(text);
    // No result file is completed after an error: leave at once.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(255);
}

void show_warning(const char* text) { current_boxes.load()->warning(text); }

void show_status(const char* text) { current_boxes.load()->status(text); }

#define FORMAT_TEXT(text, format)                                                                              \
    char text[1024];                                                                                               \
    va_list args;                                                                                                  \
    va_start(args, format);                                                                                        \
    std::vsnprintf(text, sizeof text, format, args);                                                               \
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

#undef FORMAT_TEXT

void terminal_messages::error(const char* text) { print_line("Error: ", text); }

void terminal_messages::warning(const char* text) { print_line("Warning: ", text); }

void terminal_messages::status(const char* text)
{
    if (print_status)
        print_line("", text);
}
