#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "run/runner.h"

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

// Loads the Qt surface with the first picture; the module stays loaded for
// the surfaces it made.
std::unique_ptr<draw_surface> load_picture_surface(int width, int height)
{
    const std::string path = picture_module_path();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        show_error("I cannot load the picture module", dlerror());
    using maker = draw_surface* (*)(int, int);
    auto make = reinterpret_cast<maker>(dlsym(module, "tarsimel_picture_surface"));
    if (!make)
        show_error("the picture module makes no pictures", path.c_str());
    return std::unique_ptr<draw_surface>(make(width, height));
}

} // namespace

int main(int argc, char** argv) { return runner_main(argc, argv, load_picture_surface); }
