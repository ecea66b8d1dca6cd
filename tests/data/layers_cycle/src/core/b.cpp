#include "core/b.h"

#include "core/a.h"
