#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "run/plots.h"
#include "cli/runner.h"

namespace {

// The picture module next to this program: ../lib/tarsimel/ from its
// directory, as in the build tree.
std::string picture_module_path()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        self[n] = '\0';
        std::string exe(self);
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos)
            dir = exe.substr(0, slash);
    }
    return dir + "/../lib/tarsimel/tarsimel-pictures.so";
}

// The module, loaded once; null with its reason when it cannot be.
void* picture_module(std::string& fault)
{
    static void* module = nullptr;
    static std::string reason;
    if (!module && reason.empty()) {
        module = dlopen(picture_module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            reason = dlerror();
    }
    fault = reason;
    return module;
}

// Loads the Qt surface with the first picture; the module stays loaded for
// the surfaces it made.
std::unique_ptr<draw_surface> load_picture_surface(int width, int height)
{
    const std::string path = picture_module_path();
    std::string fault;
    void* module = picture_module(fault);
    if (!module)
        show_error("I cannot load the picture module", fault.c_str());
    using maker = draw_surface* (*)(int, int);
    auto make = reinterpret_cast<maker>(dlsym(module, "tarsimel_picture_surface"));
    if (!make)
        show_error("the picture module makes no pictures", path.c_str());
    return std::unique_ptr<draw_surface>(make(width, height));
}

// Draws a plot with the charts of the module, loaded with the first plot.
bool render_plot(const plot_page& page, plot_output& out)
{
    std::string fault;
    void* module = picture_module(fault);
    if (!module) {
        out.fault = "I cannot load the picture module: " + fault;
        return false;
    }
    using renderer = bool (*)(const plot_page&, plot_output&);
    auto render = reinterpret_cast<renderer>(dlsym(module, "tarsimel_plot"));
    if (!render) {
        out.fault = "the picture module draws no plots: " + picture_module_path();
        return false;
    }
    return render(page, out);
}

} // namespace

int main(int argc, char** argv) { return runner_main(argc, argv, load_picture_surface, render_plot); }
