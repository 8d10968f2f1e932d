#pragma once

// Points up at the app: check_includes.py must refuse this tree.
#include "app/Wiring.h"

struct Service {
    Wiring wiring;
};
