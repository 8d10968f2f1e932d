#pragma once

// The top of a tree for check_includes.py to find an include pointing at it.
struct Wiring {};
