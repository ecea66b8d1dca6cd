/*
 * Gives the test program its single QApplication and lets tests work a dialog as a user would,
 * with real key and mouse events on controls found by object name, which is the control's number
 * as text. run_script turns a line of text into calls of type, click and key, which all go through
 * the same dialog pointer, so open() or a fixture's own builder must come first. test_host passes
 * enter and leave on to a worker gate when one is set.
 */
#include "ui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <sstream>

const char* const two_population_cf = "N2 B2 C2 d0\n8 M L2 F1\n4 l M L3 H3 I5.00 F2\nG10 R1 N1\ne2 s200\n\n";

namespace {

// One application for the whole test program, on the offscreen platform.
struct qt_environment : ::testing::Environment {
    // QApplication keeps references to argc and argv for its whole life, so they are members and
    // not locals of SetUp.
    int argc = 1;
    char name[16] = "test_ui";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
    void SetUp() override
    {
        // Qt reads the platform name while the application is constructed, so it has to be set
        // before.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }
};
::testing::Environment* const qt_env = ::testing::AddGlobalTestEnvironment(new qt_environment);

// While the window thread waits for the worker, it keeps serving events
// other than the user's (the worker's message boxes come that way).
void serve_events(void*) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

} // namespace

// Counts the call even without a gate, so tests with no worker can still check that a dialog
// asked. Each enter needs its leave, or the worker stays shut out.
void test_host::enter()
{
    entered += 1;
    if (gate)
        gate_enter(*gate, serve_events, nullptr);
}

void test_host::leave()
{
    if (gate)
        gate_leave(*gate);
}

void dialog_test::SetUp()
{
    message_test::SetUp();
    ex = make_experiment();
    setup_experiment(*ex, two_population_cf);
}

void dialog_test::TearDown()
{
    // The dialog refers to the experiment, mem and host, so it goes first.
    dialog.reset();
    message_test::TearDown();
}

// Returns null when there is no dialog for the item. A dialog opened earlier is destroyed once the
// new one is built.
QDialog* dialog_test::open(int item)
{
    dialog.reset(make_parameter_dialog(nullptr, item, *ex, mem, host));
    if (dialog)
        dialog->show();
    return dialog.get();
}

QWidget* dialog_test::control(int id) const
{
    QWidget* w = dialog->findChild<QWidget*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "no control " << id;
    return w;
}

void dialog_test::type(int id, const std::string& text)
{
    auto* e = qobject_cast<QLineEdit*>(control(id));
    ASSERT_NE(e, nullptr) << id << " is not an edit field";
    e->setFocus();
    e->selectAll();
    // Typing an empty text would send no key at all and leave the selected text in place, so
    // Delete clears the field.
    if (text.empty())
        QTest::keyClick(e, Qt::Key_Delete);
    else
        QTest::keyClicks(e, QString::fromStdString(text));
}

void dialog_test::click(int id)
{
    auto* b = qobject_cast<QAbstractButton*>(control(id));
    ASSERT_NE(b, nullptr) << id << " is not a button";
    // on the box or the text, not on the empty end of a wide control
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}

void dialog_test::key(Qt::Key k)
{
    QWidget* target = QApplication::focusWidget();
    // A focused widget of some other window must not receive the key.
    if (!target || target->window() != dialog.get())
        target = dialog.get();
    QTest::keyClick(target, k);
}

// For "type 1142 3", op is type, arg is 1142 and the rest " 3" loses one leading space to give
// "3". Further spaces are kept, and "type 1142" alone clears the field.
void dialog_test::run_script(const std::string& script)
{
    std::stringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::stringstream words(step);
        std::string op, arg;
        words >> op >> arg;
        if (op.empty())
            continue;
        if (op == "type") {
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            type(std::stoi(arg), rest);
        } else if (op == "click") {
            click(std::stoi(arg));
        } else if (op == "close") {
            // the caption's close button
            dialog->close();
        } else if (op == "key") {
            key(arg == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
        } else {
            ADD_FAILURE() << "unknown step " << step;
        }
    }
}

std::string dialog_test::text(int id) const
{
    auto* e = qobject_cast<QLineEdit*>(control(id));
    return e ? e->text().toStdString() : std::string();
}

bool dialog_test::checked(int id) const
{
    auto* b = qobject_cast<QAbstractButton*>(control(id));
    return b && b->isChecked();
}

bool dialog_test::enabled(int id) const { return control(id)->isEnabled(); }
