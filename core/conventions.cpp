// The conventions module is header-only; this unit keeps the one-source-per-
// module layout and checks that the header stands on its own.
#include "conventions.h"
