#include "stages/frame.h"
#include "../pipeline/job.h"
