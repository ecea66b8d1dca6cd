#include "ui/dialog_engine.h"

#include "core/messages.h"
#include "core/param_table.h"
#include "evo/experiment.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Longest text a field hands to its parameter, as a 64-character buffer does.
constexpr int text_limit = 63;
// Largest coordinate an environment file may hold; a typed one above it
// reads as 0, as text that is not a number.
constexpr unsigned coord_limit = 1000000;
// Largest size a float field accepts; beyond it the value stays.
constexpr float float_limit = 1e6f;

class param_dialog : public QDialog {
public:
    explicit param_dialog(QWidget* parent) : QDialog(parent) {}
    dialog_run run;

protected:
    // Escape and the caption's close button: command 2.
    void reject() override;
};

void show_pending_warning(dialog_run& run)
{
    if (run.warning.empty())
        return;
    std::string text;
    text.swap(run.warning);
    show_warning(text.c_str());
}

// The text of an edit field as the parameter takes it: at most 63 bytes,
// not cut inside a character.
std::string field_text(const QWidget* w)
{
    QByteArray bytes = static_cast<const QLineEdit*>(w)->text().toLocal8Bit();
    int n = bytes.size() < text_limit ? static_cast<int>(bytes.size()) : text_limit;
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    return std::string(bytes.constData(), static_cast<size_t>(n));
}

void set_field_text(dialog_run& run, QWidget* w, const QString& text)
{
    auto* e = static_cast<QLineEdit*>(w);
    if (e->text() == text)
        return;
    run.filling += 1;
    e->setText(text);
    run.filling -= 1;
}

// A float truncated toward zero, within int.
int truncated(float v)
{
    if (!(v == v))
        return 0;
    double t = std::trunc(static_cast<double>(v));
    if (t >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (t <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(t);
}

// The common rule of an edit field.
void read_edit(dialog_run& run, const control_spec& row, QWidget* w)
{
    field_ref f = field_of(run, row);
    std::string text = field_text(w);
    switch (row.format) {
    case fmt::uint:
        if (f.i) {
            int v = read_unsigned(text.c_str());
            *f.i = v;
            if (row.limit >= 0 && v > row.limit) {
                run.warning = row.warning ? row.warning : "";
                *f.i = row.limit;
                show_number(run, row.id, row.limit);
            }
        }
        break;
    case fmt::f1:
    case fmt::f2:
        if (f.f) {
            float v;
            if (read_float(text.c_str(), v))
                *f.f = v;
        }
        break;
    case fmt::coord:
        if (f.f) {
            int v = read_unsigned(text.c_str());
            *f.f = static_cast<unsigned>(v) > coord_limit ? 0.0f : static_cast<float>(v);
        }
        break;
    case fmt::text:
        if (f.s && f.cap > 0) {
            size_t n = text.size() < static_cast<size_t>(f.cap - 1) ? text.size() : static_cast<size_t>(f.cap - 1);
            std::memcpy(f.s, text.data(), n);
            f.s[n] = '\0';
        }
        break;
    case fmt::none:
        break;
    }
}

// Radio buttons bound to the same parameter form a group.
void show_group(dialog_run& run, const control_spec& row)
{
    field_ref mine = field_of(run, row);
    for (const control_spec& other : run.table)
        if (other.kind == ctl::radio && field_of(run, other).i == mine.i)
            fill_control(run, other);
}

// The common rule of a check box or a radio button.
void use_button(dialog_run& run, const control_spec& row)
{
    field_ref f = field_of(run, row);
    if (!f.i)
        return;
    if (row.kind == ctl::check) {
        *f.i = *f.i == 0 ? row.value : 0;
        fill_control(run, row);
    } else {
        *f.i = row.value;
        show_group(run, row);
    }
}

// One event of a control: the experiment is taken from the worker, the
// row's rule applied, the experiment given back, then any warning shown.
void handle(dialog_run& run, size_t k)
{
    if (run.filling)
        return;
    const control_spec& row = run.table[k];
    run.host->enter();
    if (row.use)
        row.use(run, row);
    else if (row.kind == ctl::edit)
        read_edit(run, row, run.widgets[k]);
    else if (row.kind == ctl::check || row.kind == ctl::radio)
        use_button(run, row);
    if ((row.kind == ctl::check || row.kind == ctl::radio) && run.clicked)
        run.clicked(run, row);
    run.host->leave();
    show_pending_warning(run);
    // "OK" closes once everything else is done
    if (row.kind == ctl::push && row.id == 1)
        run.dialog->accept();
}

void param_dialog::reject()
{
    for (size_t k = 0; k < run.table.size(); ++k)
        if (run.table[k].id == 2 && run.table[k].kind == ctl::push)
            handle(run, k);
}

// Dialog units of the dialog's font: a quarter of the mean character width
// across, an eighth of the line height down.
struct dialog_units {
    double px, py;
    int x(int d) const { return static_cast<int>(std::lround(d * px)); }
    int y(int d) const { return static_cast<int>(std::lround(d * py)); }
};

dialog_units units_of(const QWidget* w)
{
    QFontMetrics fm(w->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    double mean = fm.horizontalAdvance(letters) / 52.0;
    return {mean / 4.0, fm.height() / 8.0};
}

// Room for a caption in the window manager's title bar: the text in a bold
// face (as most title bars show it) plus the window menu and the close box
// beside it, each about two lines high with their margins.
int caption_room(const QWidget* w)
{
    QFont bold = w->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    return fm.horizontalAdvance(w->windowTitle()) + 6 * fm.height();
}

QWidget* make_control(param_dialog* d, size_t k, const dialog_units& u)
{
    dialog_run& run = d->run;
    const control_spec& row = run.table[k];
    const QRect r(u.x(row.x), u.y(row.y), u.x(row.w), u.y(row.h));
    const QString id = row.id ? QString::number(row.id) : QString();
    // an '&' is shown, not taken for an access key
    QString text = QString::fromUtf8(row.text);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    QWidget* w = nullptr;

    switch (row.kind) {
    case ctl::edit: {
        auto* e = new QLineEdit(d);
        if (row.format == fmt::text)
            e->setMaxLength(text_limit);
        if (row.text[0]) {
            auto* l = new QLabel(text, d);
            l->setObjectName(QStringLiteral("label") + id);
            l->setGeometry(u.x(row.label_x), r.y(), r.x() - u.x(row.label_x) - u.x(2), r.height());
            l->setBuddy(e);
        }
        QObject::connect(e, &QLineEdit::textChanged, d, [d, k] { handle(d->run, k); });
        w = e;
        break;
    }
    case ctl::check: {
        auto* c = new QCheckBox(text, d);
        QObject::connect(c, &QCheckBox::clicked, d, [d, k] { handle(d->run, k); });
        w = c;
        break;
    }
    case ctl::radio: {
        auto* b = new QRadioButton(text, d);
        // the dialog sets every check mark itself
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, d, [d, k] { handle(d->run, k); });
        w = b;
        break;
    }
    case ctl::push: {
        auto* b = new QPushButton(text, d);
        if (row.id == 1)
            b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, d, [d, k] { handle(d->run, k); });
        w = b;
        break;
    }
    case ctl::label: {
        auto* l = new QLabel(text, d);
        if (row.centred)
            l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        w = l;
        break;
    }
    case ctl::group:
        w = new QGroupBox(text, d);
        break;
    }
    w->setObjectName(id.isEmpty() ? w->objectName() : id);
    w->setGeometry(r);
    return w;
}

control_spec row(int id, ctl kind, const char* text, field_fn field, int x, int y, int w, int h)
{
    control_spec s;
    s.id = id;
    s.kind = kind;
    s.text = text;
    s.field = field;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    return s;
}

// The row of a control's parameter; a pop row acts on population curpop.
control_spec bound(control_spec s, const char* name)
{
    s.param = find_param(name);
    if (!s.param)
        throw std::logic_error(std::string("a dialog control binds no parameter: ") + name);
    if (s.param->section == section_pop)
        s.curpop = true;
    return s;
}

} // namespace

control_spec& control_spec::limited(const char* text)
{
    limit = param ? static_cast<int>(param->max) : -1;
    warning = text;
    return *this;
}

control_spec edit(int id, const char* label_text, const char* param, fmt format, int label_x, int x, int y, int w)
{
    return bound(edit(id, label_text, field_fn(nullptr), format, label_x, x, y, w), param);
}

control_spec check(int id, const char* text, const char* param, int x, int y, int w)
{
    return bound(check(id, text, field_fn(nullptr), x, y, w), param);
}

control_spec radio(int id, const char* text, const char* param, int value, int x, int y, int w)
{
    return bound(radio(id, text, field_fn(nullptr), value, x, y, w), param);
}

control_spec edit(int id, const char* label_text, field_fn field, fmt format, int label_x, int x, int y, int w)
{
    control_spec s = row(id, ctl::edit, label_text, field, x, y, w, 12);
    s.format = format;
    s.label_x = label_x;
    return s;
}

control_spec check(int id, const char* text, field_fn field, int x, int y, int w)
{
    return row(id, ctl::check, text, field, x, y, w, 10);
}

control_spec radio(int id, const char* text, field_fn field, int value, int x, int y, int w)
{
    control_spec s = row(id, ctl::radio, text, field, x, y, w, 10);
    s.value = value;
    return s;
}

control_spec push(int id, const char* text, int x, int y, int w)
{
    return row(id, ctl::push, text, nullptr, x, y, w, 14);
}

control_spec label(const char* text, int x, int y, int w) { return row(0, ctl::label, text, nullptr, x, y, w, 10); }

control_spec group(const char* text, int x, int y, int w, int h)
{
    return row(0, ctl::group, text, nullptr, x, y, w, h);
}

int read_unsigned(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    unsigned long long v = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // beyond int the number is not one the parameter can hold
        if (v > static_cast<unsigned long long>(INT_MAX))
            return 0;
    }
    return digits ? static_cast<int>(v) : 0;
}

bool read_float(const char* text, float& v)
{
    char buf[text_limit + 1];
    std::snprintf(buf, sizeof buf, "%s", text);
    float x;
    if (std::sscanf(buf, "%f", &x) != 1)
        return false;
    // "nan", "inf" and sizes no run can use leave the value as it was
    if (!std::isfinite(x) || std::fabs(x) > float_limit)
        return false;
    v = x;
    return true;
}

QDialog* build_dialog(QWidget* parent, const char* caption, int width, int height, std::vector<control_spec> table,
                      experiment& ex, dialog_host& host, dialog_memory* mem, use_fn clicked, use_fn opening)
{
    auto* d = new param_dialog(parent);
    d->setWindowTitle(QString::fromUtf8(caption));
    d->setModal(true);
    dialog_run& run = d->run;
    run.ex = &ex;
    run.host = &host;
    run.mem = mem;
    run.table = std::move(table);
    run.dialog = d;
    run.clicked = clicked;

    fix_dialog(d, width, height);
    const dialog_units u = units_of(d);
    // frames first, so the controls lie above them
    run.widgets.assign(run.table.size(), nullptr);
    for (size_t k = 0; k < run.table.size(); ++k)
        if (run.table[k].kind == ctl::group)
            run.widgets[k] = make_control(d, k, u);
    for (size_t k = 0; k < run.table.size(); ++k)
        if (run.table[k].kind != ctl::group)
            run.widgets[k] = make_control(d, k, u);

    host.enter();
    if (opening)
        opening(run, run.table.front());
    fill_all(run);
    host.leave();
    show_pending_warning(run);
    return d;
}

void fix_dialog(QDialog* d, int width, int height)
{
    // A caption with its close box only: no minimise or maximise box, no
    // sizing.
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const dialog_units u = units_of(d);
    QSize size(u.x(width), u.y(height));
    if (d->layout())
        size = size.expandedTo(d->layout()->sizeHint());
    size.setWidth(std::max(size.width(), caption_room(d)));
    d->setFixedSize(size);
}

dialog_run& run_of(QDialog* dialog) { return static_cast<param_dialog*>(dialog)->run; }

const control_spec* row_of(dialog_run& run, int id)
{
    for (const control_spec& r : run.table)
        if (r.id == id)
            return &r;
    return nullptr;
}

QWidget* control_of(dialog_run& run, int id)
{
    for (size_t k = 0; k < run.table.size(); ++k)
        if (run.table[k].id == id)
            return run.widgets[k];
    return nullptr;
}

field_ref field_of(dialog_run& run, const control_spec& row)
{
    if (const param_row* p = row.param) {
        experiment& ex = *run.ex;
        if (p->section == section_pop) {
            pop_params& pop = ex.ar.pind[ex.par.curpop == 1 ? 1 : 0];
            return p->pop_float_field ? ref(pop.*(p->pop_float_field)) : ref(pop.*(p->pop_int_field));
        }
        return p->float_field ? ref(ex.par.*(p->float_field)) : ref(ex.par.*(p->int_field));
    }
    return row.field ? row.field(*run.ex, row.arg) : field_ref{};
}

void fill_control(dialog_run& run, const control_spec& row)
{
    QWidget* w = nullptr;
    for (size_t k = 0; k < run.table.size(); ++k)
        if (&run.table[k] == &row)
            w = run.widgets[k];
    field_ref f = field_of(run, row);
    if (!w || (!f.i && !f.f && !f.s))
        return;
    switch (row.kind) {
    case ctl::edit:
        switch (row.format) {
        case fmt::uint:
            if (f.i)
                set_field_text(run, w, QString::number(*f.i));
            break;
        case fmt::f1:
        case fmt::f2:
            if (f.f) {
                // the C library's rounding, as the files are written
                char buf[64];
                std::snprintf(buf, sizeof buf, row.format == fmt::f1 ? "%.1f" : "%.2f", static_cast<double>(*f.f));
                set_field_text(run, w, QString::fromLatin1(buf));
            }
            break;
        case fmt::coord:
            if (f.f)
                set_field_text(run, w, QString::number(truncated(*f.f)));
            break;
        case fmt::text:
            if (f.s)
                set_field_text(run, w, QString::fromLocal8Bit(f.s));
            break;
        case fmt::none:
            break;
        }
        break;
    case ctl::check:
        if (f.i)
            static_cast<QCheckBox*>(w)->setChecked(*f.i != 0);
        break;
    case ctl::radio:
        if (f.i)
            static_cast<QRadioButton*>(w)->setChecked(*f.i == row.value);
        break;
    default:
        break;
    }
}

void fill_all(dialog_run& run, int skip_id)
{
    for (const control_spec& row : run.table)
        if (row.id != skip_id)
            fill_control(run, row);
}

std::string edit_text(dialog_run& run, int id)
{
    QWidget* w = control_of(run, id);
    return w ? field_text(w) : std::string();
}

void show_number(dialog_run& run, int id, int v)
{
    if (QWidget* w = control_of(run, id))
        set_field_text(run, w, QString::number(v));
}
