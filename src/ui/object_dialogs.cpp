/*
 * Builds two modal dialogs as local objects, each blocking its caller in exec() until it is
 * closed; only the object choice hands back a result, as a plain number.
 */
#include "ui/object_dialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/dialog_engine.h"

int select_object_dialog(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Select Object"));
    dialog.setObjectName(QStringLiteral("select_object"));
    auto* layout = new QVBoxLayout(&dialog);
    // Opening the dialog clears the choice: no button starts checked.
    auto* group = new QButtonGroup(&dialog);
    const char* labels[] = {"wall", "round", "small round", "light"};
    for (int k = 0; k < 4; ++k) {
        auto* button = new QRadioButton(QString::fromLatin1(labels[k]), &dialog);
        // Ids follow the order of the labels from 1, so "small round" at k = 2 gets 3; reordering
        // the labels changes what callers receive.
        group->addButton(button, k + 1);
        layout->addWidget(button);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    fix_dialog(&dialog, 147, 93);
    // The result of exec() is not used: a button checked before Escape still counts as the choice.
    dialog.exec();
    const int chosen = group->checkedId();
    // checkedId() is -1 while no button is checked, which becomes 0 here.
    return chosen > 0 ? chosen : 0;
}

void about_dialog(QWidget* parent)
{
    // The label and button are children of this local dialog, which deletes them on return.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("About Tarsimel"));
    dialog.setObjectName(QStringLiteral("about"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Tarsimel 1.0"), &dialog));
    layout->addWidget(
        new QLabel(QStringLiteral("Tarsimel is a software for running evolutionary robotics experiments"), &dialog));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    fix_dialog(&dialog, 283, 137);
    dialog.exec();
}
