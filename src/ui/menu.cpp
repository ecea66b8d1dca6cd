#include "ui/menu.h"

#include <QKeyEvent>
#include <QMenu>

#include <vector>

const menu_entry menu_entries[] = {
    {"&File", "&Load", 11},
    {nullptr, "&Exit", 15},
    {"&Parameters", "&Populations", 21},
    {nullptr, "&Evolution", 22},
    {nullptr, "&Lifetime", 23},
    {nullptr, "&Display", 24},
    {nullptr, "Environments", 25},
    {nullptr, "Save Parameters", 26},
    {"&Run", "&Evolution", 31},
    {nullptr, "&Test Ind.", 32},
    {nullptr, "&Test Best Ind.", 33},
    {nullptr, "&Master Tourn.", 34},
    {nullptr, "&Sample Object", 35},
    {nullptr, "&Test Serial Conn.", 36},
    {nullptr, "&Stop", 37},
    {"&Display", "&Sampled object", 41},
    {nullptr, "&Fitness", 42},
    {nullptr, "&Input/Outputs maps", 43},
    {nullptr, "&Clear Window", 44},
    {"&Help", "&About", 51},
    {nullptr, nullptr, 0},
};

bool is_run_item(int id) { return (id >= 31 && id <= 34) || id == 43; }

QChar access_key(const QString& label)
{
    for (int k = 0; k + 1 < label.size(); ++k) {
        if (label[k] != QLatin1Char('&'))
            continue;
        if (label[k + 1] != QLatin1Char('&'))
            return label[k + 1].toUpper();
        ++k; // "&&" is an ampersand shown
    }
    return QChar();
}

namespace {

// A menu whose access keys reach the items that can be chosen. Qt counts
// grayed items among those sharing a key and then chooses none: during a
// run "&Test Ind." and "&Test Best Ind." are grayed, and T must still reach
// "&Test Serial Conn.". A key that one enabled item holds chooses it; one
// that several hold steps through them, and Return chooses.
class access_key_menu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const bool plain = mods == Qt::NoModifier || mods == Qt::AltModifier || mods == Qt::ShiftModifier;
        if (!plain || event->text().size() != 1) {
            QMenu::keyPressEvent(event);
            return;
        }
        const QChar key = event->text().at(0).toUpper();
        std::vector<QAction*> holders;
        for (QAction* item : actions())
            if (item->isEnabled() && item->isVisible() && !item->isSeparator() && access_key(item->text()) == key)
                holders.push_back(item);
        if (holders.empty()) {
            QMenu::keyPressEvent(event);
            return;
        }
        size_t next = 0;
        for (size_t k = 0; k < holders.size(); ++k)
            if (holders[k] == activeAction())
                next = (k + 1) % holders.size();
        setActiveAction(holders[next]);
        if (holders.size() == 1) {
            // Chosen as Return chooses it, so the menu closes the same way.
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&choose);
        }
        event->accept();
    }
};

} // namespace

void build_menu_bar(QMenuBar* bar)
{
    QMenu* menu = nullptr;
    for (const menu_entry* e = menu_entries; e->id != 0; ++e) {
        if (e->menu) {
            menu = new access_key_menu(QString::fromLatin1(e->menu), bar);
            bar->addMenu(menu);
        }
        QAction* item = menu->addAction(QString::fromLatin1(e->label));
        item->setData(e->id);
    }
}

QAction* menu_item(QMenuBar* bar, int id)
{
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            for (QAction* item : menu->actions())
                if (item->data().toInt() == id)
                    return item;
    return nullptr;
}

void set_run_menu(QMenuBar* bar, bool enabled)
{
    for (const menu_entry* e = menu_entries; e->id != 0; ++e)
        if (is_run_item(e->id))
            menu_item(bar, e->id)->setEnabled(enabled);
}
