#pragma once
#include "console/console.h"
  #  include "stages/stage_frame.h"
