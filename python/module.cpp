// The tarsimel Python module: a thin layer over the program's own library.
#include "bindings.h"

PYBIND11_MODULE(_tarsimel, m)
{
    m.doc() = "Tarsimel's library: experiments, evaluation, evolution, stepping and the result readers.";
    install_python_messages(m);
    bind_experiment(m);
    bind_readers(m);
    bind_stepping(m);
}
