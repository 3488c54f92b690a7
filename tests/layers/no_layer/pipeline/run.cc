#include "pipeline/run.h"
#include "fuzz/fuzz_support.h"
