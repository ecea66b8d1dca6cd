#include "run/config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/param_set.h"
#include "core/input_files.h"
#include "run/startup.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/result_files.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "net/individual.h"

void init_population_parameters(experiment& ex)
{
    for (int p = 0; p < 2; ++p) {
        individual& ind = ex.ar.pind[p];
        ind.popn = p;
        ind.wrange = 10.0f;
        ind.nlayers = 0;
        ind.nhiddens = 0;
        ind.ffunction = 0;
        ind.ninout = 0;
        ind.ncamera = 0;
        ind.camangle = 0;
        ind.ninfrared = 0;
        ind.lightsens = 0;
        ind.ground = 0;
        ind.camera5 = 0;
        ind.camera5b = 0;
        ind.opponent = 0;
        ind.lightbarrier = 0;
        ind.battery = 0;
        ind.lightfb = 0;
        ind.elman = 0;
        ind.motmemory = 0;
        ind.wheels = 0;
        ind.gripper = 0;
        ind.emodularity = 0;
        ind.autoteach = 0;
        ind.hebbian = 0;
        ind.randomw = 0;
        ind.fixed = 0;
        ind.noutputs = 0;
        ind.current_ind = 0;
        ind.error_sum = 0.0;
        ind.error_count = 0;
        ind.error_mean = 0.0;
        ind.barrier = 0.0f;
        ind.ground_act = 0.0f;
    }
}

namespace {

enum flag_kind { switch_flag, int_flag, float_flag };

struct flag_entry {
    char flag;
    flag_kind kind;
    int* int_target;
    float* float_target;
    int switch_value;
};

constexpr int max_flags = 40;

struct section {
    const char* prefix;
    flag_entry flags[max_flags];
    int count = 0;

    void add_switch(char f, int* target, int value = 1) { flags[count++] = {f, switch_flag, target, nullptr, value}; }
    void add_int(char f, int* target) { flags[count++] = {f, int_flag, target, nullptr, 0}; }
    void add_float(char f, float* target) { flags[count++] = {f, float_flag, nullptr, target, 0}; }
    // "." is a placeholder every section accepts; it stores nothing.
    void add_placeholder() { flags[count++] = {'.', switch_flag, nullptr, nullptr, 0}; }
    const flag_entry* find(char f) const
    {
        for (int i = 0; i < count; ++i)
            if (flags[i].flag == f)
                return &flags[i];
        return nullptr;
    }
};

section general_section(params& par)
{
    section s;
    s.add_placeholder();
    s.prefix = "general:";
    s.add_int('N', &par.npops);
    s.add_int('B', &par.nreprod);
    s.add_int('C', &par.noffspring);
    s.add_int('O', &par.oppgens);
    s.add_int('d', &par.curpop);
    return s;
}

section pop_section(individual& ind)
{
    section s;
    s.add_placeholder();
    s.prefix = "pop:";
    s.add_int('L', &ind.nlayers);
    s.add_int('H', &ind.nhiddens);
    s.add_float('I', &ind.wrange);
    s.add_int('F', &ind.ffunction);
    s.add_int('P', &ind.ninout);
    s.add_int('g', &ind.ncamera);
    s.add_int('q', &ind.camangle);
    s.add_switch('4', &ind.ninfrared, 4);
    s.add_switch('6', &ind.ninfrared, 6);
    s.add_switch('8', &ind.ninfrared, 8);
    s.add_switch('l', &ind.lightsens);
    s.add_switch('b', &ind.ground);
    s.add_switch('c', &ind.camera5);
    s.add_switch('a', &ind.camera5b);
    s.add_switch('o', &ind.opponent);
    s.add_switch('h', &ind.lightbarrier);
    s.add_switch('n', &ind.battery);
    s.add_switch('p', &ind.lightfb);
    s.add_switch('e', &ind.elman);
    s.add_switch('m', &ind.motmemory);
    s.add_switch('M', &ind.wheels);
    s.add_switch('G', &ind.gripper);
    s.add_switch('D', &ind.emodularity, 2);
    s.add_switch('A', &ind.autoteach);
    s.add_switch('W', &ind.hebbian);
    s.add_switch('R', &ind.randomw);
    s.add_switch('X', &ind.fixed);
    return s;
}

section ev_section(params& par)
{
    section s;
    s.add_placeholder();
    s.prefix = "ev:";
    s.add_int('G', &par.ngenerations);
    s.add_int('g', &par.startgen);
    s.add_int('o', &par.mutation);
    s.add_int('R', &par.seed);
    s.add_int('d', &par.savebest);
    s.add_int('N', &par.nreplications);
    s.add_switch('M', &par.halloffame);
    s.add_switch('X', &par.real_robot);
    s.add_int('P', &par.comport);
    s.add_int('S', &par.baudrate);
    return s;
}

section life_section(params& par)
{
    section s;
    s.add_placeholder();
    s.prefix = "life:";
    s.add_int('e', &par.nepochs);
    s.add_int('s', &par.nsweeps);
    s.add_int('L', &par.timelap);
    s.add_int('E', &par.saveerror);
    s.add_float('r', &par.learnrate);
    s.add_float('n', &par.noise);
    s.add_switch('T', &par.fixedstart);
    s.add_switch('b', &par.nobreak);
    s.add_switch('c', &par.stopcrash);
    s.add_switch('A', &par.randsround);
    s.add_switch('C', &par.randround);
    s.add_switch('o', &par.startonfood);
    s.add_switch('f', &par.startfrontal);
    s.add_switch('B', &par.startfar);
    s.add_switch('p', &par.targetreappears);
    s.add_switch('F', &par.randtareas);
    s.add_switch('a', &par.altwalls);
    s.add_int('w', &par.nworlds);
    return s;
}

section display_section(params& par)
{
    section s;
    s.add_placeholder();
    s.prefix = "display:";
    s.add_switch('r', &par.drawind);
    s.add_switch('t', &par.drawtrace);
    s.add_switch('i', &par.drawinfrared);
    s.add_switch('l', &par.drawlights);
    s.add_switch('c', &par.drawcamera);
    s.add_switch('g', &par.drawsensors);
    s.add_switch('s', &par.drawinputs);
    s.add_switch('o', &par.drawoutputs);
    s.add_switch('h', &par.drawhiddens);
    s.add_switch('f', &par.drawfitness);
    s.add_switch('e', &par.drawerror);
    s.add_switch('v', &par.drawperceived);
    s.add_switch('b', &par.drawteaching);
    s.add_switch('z', &par.allepochs);
    s.add_switch('y', &par.allpops);
    s.add_switch('D', &par.drawdata);
    s.add_switch('w', &par.drawweights);
    s.add_int('j', &par.pause);
    s.add_int('u', &par.dispscale);
    s.add_switch('Q', &par.noendcheck);
    return s;
}

// The standard conversion of decimal text to an int, without the undefined
// behaviour of atoi on overflow.
int text_to_int(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// One line of the file, read whole however long it is; false at the end of
// the file. A carriage return before the newline is dropped, as text mode
// reading does on the system the files come from.
bool read_line(std::FILE* f, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
        line.erase(line.size() - 2, 1);
    }
    return !line.empty();
}

// A fault of a line is shown with where: its line of the file, or the
// override that made the reader take the line for another.
void parse_line(const section& s, std::string line, const char* path, const message_detail& where)
{
    std::string token(line.size() + 1, '\0');
    char* text = &line[0];
    while (*text == ' ')
        ++text;
    while (*text != '\0' && *text != '\n') {
        int n = next_token(&token[0], text, ' ');
        char f = token[0];
        while (*text == ' ')
            ++text;
        const flag_entry* e = s.find(f);
        if (!e)
            show_errorf_detail(where.text, "%sunknown key <%c> in %s\n", s.prefix, f, path);
        if (e->kind == switch_flag) {
            if (n > 1)
                show_errorf_detail(where.text, "%sunexpected par. in flag <%c> in %s\n", s.prefix, f, path);
            if (e->int_target)
                *e->int_target = e->switch_value;
        } else {
            if (n < 2)
                show_errorf_detail(where.text, "%sexpected par. in flag <%c> in %s\n", s.prefix, f, path);
            if (e->kind == int_flag)
                *e->int_target = text_to_int(&token[1]);
            else
                *e->float_target = static_cast<float>(std::strtod(&token[1], nullptr));
        }
    }
}

// Where a fault of the values of a line lies: the overrides of the
// parameters involved, when any was given, else the line of the file.
message_detail fault_at(const std::vector<param_override>& ovs, const std::vector<std::string>& names, int p,
                        const char* path, int line_number)
{
    const std::string given = overrides_of(ovs, names, p);
    if (given.empty())
        return line_detail(path, line_number);
    message_detail d;
    std::snprintf(d.text, sizeof d.text, "%s", given.c_str());
    return d;
}

void check_general(const params& par, const std::vector<param_override>& ovs, const char* path, int line_number)
{
    auto at = [&](std::vector<std::string> names) { return fault_at(ovs, names, 0, path, line_number); };
    if (par.npops > max_pops)
        show_errorf_detail(at({"npops"}).text, "general:too many populations <%d> in %s\n", par.npops, path);
    if (par.npops < 0)
        show_errorf_detail(at({"npops"}).text, "general:negative number of populations <%d> in %s\n", par.npops, path);
    if (par.curpop < 0 || par.curpop > max_pops - 1)
        show_errorf_detail(at({"curpop"}).text, "general:current population <%d> out of range in %s\n", par.curpop, path);
    const struct {
        char flag;
        int value;
        const char* name;
    } counts[] = {{'B', par.nreprod, "nreprod"}, {'C', par.noffspring, "noffspring"}, {'O', par.oppgens, "oppgens"}};
    for (const auto& c : counts)
        if (c.value < 0)
            show_errorf_detail(at({c.name}).text, "general:negative value <%d> in flag <%c> in %s\n", c.value, c.flag, path);
    // Each factor too: nreprod alone sizes the store of the best genomes.
    for (const auto& c : counts)
        if (c.flag != 'O' && c.value > max_popsize)
            show_errorf_detail(at({c.name}).text, "general:value <%d> in flag <%c> above %d in %s\n", c.value, c.flag, max_popsize, path);
    long long popsize = static_cast<long long>(par.nreprod) * par.noffspring;
    if (popsize > max_popsize)
        show_errorf_detail(at({"nreprod", "noffspring"}).text, "general:population size <%lld> above %d in %s\n", popsize, max_popsize, path);
}

// Bounds that keep the arithmetic of compute_architecture within an int and
// the genome stores and networks within memory.
constexpr int max_hiddens = 5000;
constexpr int max_genes = 1000000;       // genes of one genome
constexpr int max_store_genes = 1 << 24; // genes of one population's store

// The sizes compute_architecture adds and multiplies, refused before they
// can overflow there.
void check_pop(const individual& ind, int p, const std::vector<param_override>& ovs, const char* path,
               int line_number)
{
    auto at = [&](const char* name) { return fault_at(ovs, {name}, p, path, line_number); };
    if (ind.nhiddens > max_hiddens)
        show_errorf_detail(at("nhiddens").text, "pop:too many hiddens <%d>, at most %d in population %d in %s\n", ind.nhiddens, max_hiddens, p,
                    path);
    if (ind.ninout > max_inputs)
        show_errorf_detail(at("ninout").text, "pop:too many input-output units <%d>, at most %d in population %d in %s\n", ind.ninout,
                    max_inputs, p, path);
    if (ind.ncamera > camera_receptors)
        show_errorf_detail(at("ncamera").text, "pop:too many camera receptors <%d>, at most %d in population %d in %s\n", ind.ncamera,
                    camera_receptors, p, path);
}

// The genomes of a population, its store of popsize + oppgens and its store
// of nreprod best ones, must fit in memory.
void check_genome_store(const params& par, const individual& ind, int p, const std::vector<param_override>& ovs,
                        const char* path, int line_number)
{
    if (ind.ngenes > max_genes)
        show_errorf_detail(fault_at(ovs, {"pop"}, p, path, line_number).text, "pop:too many genes <%d>, at most %d in population %d in %s\n", ind.ngenes, max_genes, p, path);
    long long genomes = static_cast<long long>(par.popsize) + par.oppgens;
    if (genomes < par.nreprod)
        genomes = par.nreprod;
    long long genes = genomes * ind.ngenes;
    if (genes > max_store_genes)
        show_errorf_detail(fault_at(ovs, {"pop", "nreprod", "noffspring", "oppgens"}, p, path, line_number).text, "general:genome store of <%lld> genes above %d for population %d in %s\n", genes,
                    max_store_genes, p, path);
}

// Closes the file however the reading ends (show_error may throw).
struct file_closer {
    std::FILE* f;
    void close()
    {
        if (f)
            std::fclose(f);
        f = nullptr;
    }
    ~file_closer() { close(); }
};

} // namespace

int load_parameters(experiment& ex, const char* path, const std::vector<param_override>* overrides)
{
    const std::vector<param_override> none;
    const std::vector<param_override>& ovs = overrides ? *overrides : none;
    std::FILE* f = open_input_file(path);
    if (!f)
        return -1;
    file_closer closer{f};
    params& par = ex.par;
    par.npops = 0;
    par.nreprod = 0;
    par.noffspring = 0;
    par.curpop = 0;

    // Lines in order: general, one per population, ev, life, display.
    std::string line;
    read_line(f, line);
    parse_line(general_section(par), line, path, line_detail(path, 1));
    const int file_npops = par.npops;
    apply_overrides(ex, ovs, section_general, 0);
    check_general(par, ovs, path, 1);
    par.popsize = par.nreprod * par.noffspring;

    // With another number of populations given on the command line the
    // lines after the general line are read for others: a fault there is
    // the override's.
    auto line_at = [&](int number) {
        return par.npops != file_npops ? fault_at(ovs, {"npops"}, 0, path, number) : line_detail(path, number);
    };
    for (int p = 0; p < par.npops; ++p) {
        read_line(f, line);
        parse_line(pop_section(ex.ar.pind[p]), line, path, line_at(2 + p));
        apply_overrides(ex, ovs, section_pop, p);
    }
    for (int p = 0; p < par.npops; ++p) {
        char reason[200];
        check_pop(ex.ar.pind[p], p, ovs, path, 2 + p);
        if (compute_architecture(ex.ar.pind[p], reason, sizeof reason) != 0)
            show_errorf_detail(fault_at(ovs, {"pop"}, p, path, 2 + p).text, "pop:%s in population %d in %s\n", reason, p, path);
        check_genome_store(par, ex.ar.pind[p], p, ovs, path, 2 + p);
    }
    alloc_genomes(ex);
    for (int p = 0; p < par.npops; ++p)
        alloc_networks(ex.ar.pind[p]);

    const int ev_line = 2 + par.npops;
    read_line(f, line);
    parse_line(ev_section(par), line, path, line_at(ev_line));
    apply_overrides(ex, ovs, section_ev, 0);
    read_line(f, line);
    parse_line(life_section(par), line, path, line_at(ev_line + 1));
    apply_overrides(ex, ovs, section_life, 0);
    read_line(f, line);
    parse_line(display_section(par), line, path, line_at(ev_line + 2));
    apply_overrides(ex, ovs, section_display, 0);
    closer.close();

    if (par.real_robot == 1)
        open_configured_link(ex);
    return 1;
}

bool save_parameters(const experiment& ex, const char* path)
{
    // Written aside and renamed when whole: a full disk keeps the old file.
    replacing_file out;
    std::FILE* f = begin_replacing(out, path);
    if (!f) {
        show_warning("unable to same parameters in the specified filename", system_detail(path, errno).text);
        return false;
    }
    const params& par = ex.par;
    auto sw = [f](int on, const char* token) {
        if (on == 1)
            std::fputs(token, f);
    };

    std::fprintf(f, "N%d B%d d%d C%d ", par.npops, par.nreprod, par.curpop, par.noffspring);
    if (par.oppgens > 0)
        std::fprintf(f, "O%d ", par.oppgens);
    std::fputs("\n", f);

    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        const individual& ind = ex.ar.pind[p];
        if (ind.ninfrared == 4 || ind.ninfrared == 6 || ind.ninfrared == 8)
            std::fprintf(f, "%d ", ind.ninfrared);
        sw(ind.lightsens, "l ");
        sw(ind.ground, "b ");
        sw(ind.camera5, "c ");
        sw(ind.camera5b, "a ");
        sw(ind.opponent, "o ");
        sw(ind.lightbarrier, "h ");
        sw(ind.elman, "e ");
        sw(ind.motmemory, "m ");
        sw(ind.battery, "n ");
        sw(ind.lightfb, "p ");
        if (ind.ncamera > 0)
            std::fprintf(f, "g%d ", ind.ncamera);
        if (ind.camangle > 0)
            std::fprintf(f, "q%d ", ind.camangle);
        sw(ind.gripper, "G ");
        sw(ind.wheels, "M ");
        if (ind.emodularity == 2)
            std::fputs("D ", f);
        std::fprintf(f, "L%d ", ind.nlayers);
        if (ind.nhiddens > 0)
            std::fprintf(f, "H%d ", ind.nhiddens);
        if (ind.ninout > 0)
            std::fprintf(f, "P%d ", ind.ninout);
        std::fprintf(f, "I%.2f ", ind.wrange);
        sw(ind.randomw, "R ");
        sw(ind.autoteach, "A ");
        sw(ind.hebbian, "W ");
        std::fprintf(f, "F%d ", ind.ffunction);
        sw(ind.fixed, "X ");
        std::fputs("\n", f);
    }

    std::fprintf(f, "G%d g%d o%d R%d d%d N%d P%d S%d ", par.ngenerations, par.startgen, par.mutation, par.seed,
                 par.savebest, par.nreplications, par.comport, par.baudrate);
    sw(par.halloffame, "M ");
    sw(par.real_robot, "X ");
    std::fputs("\n", f);

    std::fprintf(f, "e%d s%d L%d E%d r%.2f n%.2f ", par.nepochs, par.nsweeps, par.timelap, par.saveerror,
                 par.learnrate, par.noise);
    sw(par.fixedstart, "T ");
    sw(par.nobreak, "b ");
    sw(par.targetreappears, "p ");
    sw(par.stopcrash, "c ");
    sw(par.randsround, "A ");
    sw(par.randtareas, "F ");
    sw(par.startonfood, "o ");
    sw(par.startfrontal, "f ");
    sw(par.startfar, "B ");
    sw(par.randround, "C ");
    sw(par.altwalls, "a ");
    std::fprintf(f, "w%d ", par.nworlds);
    std::fputs("\n", f);

    sw(par.drawind, "r ");
    sw(par.drawtrace, "t ");
    sw(par.drawcamera, "c ");
    sw(par.drawinfrared, "i ");
    sw(par.drawlights, "l ");
    sw(par.drawsensors, "g ");
    sw(par.drawinputs, "s ");
    sw(par.drawhiddens, "h ");
    sw(par.drawoutputs, "o ");
    sw(par.drawerror, "e ");
    sw(par.drawperceived, "v ");
    sw(par.drawfitness, "f ");
    sw(par.drawteaching, "b ");
    std::fprintf(f, "j%d u%d ", par.pause, par.dispscale);
    sw(par.drawdata, "D ");
    sw(par.drawweights, "w ");
    sw(par.allepochs, "z ");
    sw(par.allpops, "y ");
    std::fputs("\n", f);
    if (!finish_replacing(out)) {
        show_warning("unable to same parameters in the specified filename", system_detail(path, errno).text);
        return false;
    }
    return true;
}
