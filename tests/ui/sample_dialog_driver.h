// Drives the "Sample an Object" dialogs a command opens: each one met is
// handed to the next step, from the window thread's own timer.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class sample_dialog_driver : public QObject {
public:
    std::vector<std::function<void(QWidget*)>> steps;
    size_t next = 0;

    sample_dialog_driver()
    {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(10);
    }

private:
    void look()
    {
        // A new dialog may reuse the address of the last one: mark each.
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->property("driven").toBool() || w->windowTitle() != QStringLiteral("Sample an Object") ||
            next >= steps.size())
            return;
        w->setProperty("driven", true);
        steps[next++](w);
    }
    QTimer timer_;
};
