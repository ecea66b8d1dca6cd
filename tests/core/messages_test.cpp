#include "core/messages.h"

#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace {

struct kept_boxes : message_boxes {
    std::vector<std::string> warnings;
    void error(const char*) override {}
    void warning(const char* text) override { warnings.push_back(text); }
    void status(const char*) override {}
};

// A thread's own boxes serve that thread alone; every other thread, and the
// thread itself once it takes them back, uses the boxes installed for all.
TEST_F(message_test, a_threads_own_boxes_come_before_the_installed_ones)
{
    kept_boxes own;
    std::thread mine([&] {
        install_thread_message_boxes(&own);
        show_warning("mine");
        show_warning("with detail", "file: reason");
        install_thread_message_boxes(nullptr);
        show_warning("back");
    });
    mine.join();
    show_warning("here");
    EXPECT_EQ(own.warnings, (std::vector<std::string>{"mine", "with detail\nfile: reason"}));
    EXPECT_EQ(take_warnings(), (std::vector<std::string>{"back", "here"}));
}

} // namespace
