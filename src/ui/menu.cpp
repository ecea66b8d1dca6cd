#include "ui/menu.h"

#include <QMenu>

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

void build_menu_bar(QMenuBar* bar)
{
    QMenu* menu = nullptr;
    for (const menu_entry* e = menu_entries; e->id != 0; ++e) {
        if (e->menu)
            menu = bar->addMenu(QString::fromLatin1(e->menu));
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
