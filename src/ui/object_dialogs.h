// The small dialogs of the main window: "Select Object" and "About Tarsimel".
#pragma once

class QWidget;

// The modal "Select Object" dialog: returns the kind chosen (1 wall,
// 2 round, 3 small round, 4 light), 0 when closed without a choice.
int select_object_dialog(QWidget* parent);

// The modal "About Tarsimel" dialog.
void about_dialog(QWidget* parent);
