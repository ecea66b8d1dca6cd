// File > Load: the open-file dialog's filters and the dispatch of a chosen
// name, with the boxes and dialogs a user meets.
#include <QtTest>

#include <unistd.h>

#include "qtest_support.h"

class loading_test : public QObject {
    Q_OBJECT
private slots:
    void the_open_file_dialog_offers_the_kinds_in_order();
    void names_are_dispatched_by_extension();
    void genome_files_wait_for_a_configuration();
    void a_long_name_is_refused();
};

void loading_test::the_open_file_dialog_offers_the_kinds_in_order()
{
    temp_experiment dir;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    box_watcher watcher;
    test_desktop t;
    t.window->menu_command(11);
    const QStringList filters = {"configuration (*.cf)", "genotype (*.gen)", "fitness (*.fit)",
                                 "environment (*.env)",  "sample (*.sam)",   "map (*.map)"};
    QCOMPARE(watcher.file_filters, filters);
    QCOMPARE(watcher.selected_filter, filters[0]);
    // Cancelled: nothing is shown.
    QVERIFY(watcher.take().empty());

    // A file of the experiment's directory, which the dialog gives with its
    // whole path, is loaded by its own name.
    write_text("world2.env", read_text("world1.env"));
    watcher.file_choice = QString::fromStdString(dir.path + "/world2.env");
    t.window->menu_command(11);
    QVERIFY(watcher.take().empty());
    QCOMPARE(QString::fromLatin1(t.ex->envfile), QStringLiteral("world2.env"));
}

void loading_test::names_are_dispatched_by_extension()
{
    struct load_case {
        const char* name;
        const char* choice;  // the "Select Object" button, "" for none
        const char* warning; // the box shown, "" for none
    };
    const load_case cases[] = {
        {"", "", ""},
        {"a.cf", "", "unable to load the file: a.cf"},
        {"robot.cf", "", "you should exit and re-enter the program to load new parameters"},
        {"ROBOT.CF", "", "you should exit and re-enter the program to load new parameters"},
        {"robot.Cf", "", "unable to load the file: robot.Cf"},
        {"wall.sam", "light", ""},
        {"wall.sam", "", "unable to load the file: wall.sam"},
        {"nothere.env", "", "unable to open environmental files\nnother1.env: No such file or directory"},
        {"notes.txt", "", "unable to load the file: notes.txt"},
    };
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    const std::vector<int> light_before = t.ex->tables.light.rows;
    for (const load_case& c : cases) {
        watcher.object_choice = QString::fromLatin1(c.choice);
        t.window->load_named(QString::fromLatin1(c.name));
        const std::vector<seen_box> seen = watcher.take();
        if (c.warning[0] == '\0') {
            QVERIFY2(seen.empty(), c.name);
            continue;
        }
        // A missing environment also reports the file its loader could not
        // open; the last box is the menu's.
        QVERIFY2(!seen.empty(), c.name);
        QCOMPARE(seen.back().title, QStringLiteral("Warning"));
        QCOMPARE(seen.back().text, QString::fromLatin1(c.warning));
    }
    // The light table now holds wall.sam's readings.
    QVERIFY(t.ex->tables.light.rows != light_before);
}

void loading_test::genome_files_wait_for_a_configuration()
{
    temp_experiment dir;
    QCOMPARE(unlink("robot.cf"), 0);
    box_watcher watcher;
    test_desktop t;
    t.window->load_named(QStringLiteral("B1P0S1.gen"));
    const std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].text, QStringLiteral("you should load a .cf file first"));
    // A configuration that cannot be opened changes nothing and shows nothing.
    t.window->load_named(QStringLiteral("missing.cf"));
    QVERIFY(watcher.take().empty());
    QCOMPARE(t.ex->params_loaded, 0);
}

void loading_test::a_long_name_is_refused()
{
    temp_experiment dir;
    box_watcher watcher;
    test_desktop t;
    const QString name = QString(250, QLatin1Char('x')) + QStringLiteral(".env");
    t.window->load_named(name);
    const std::vector<seen_box> seen = watcher.take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].text, QStringLiteral("unable to load the file: ") + name);
    QCOMPARE(QString::fromLatin1(t.ex->envfile), QStringLiteral("world1.env"));
}

QTEST_MAIN(loading_test)
#include "qtest_loading.moc"
