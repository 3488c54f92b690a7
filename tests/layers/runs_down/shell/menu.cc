#include "shell/menu.h"
#include "eraser/eraser.h"
#include "platform/files.h"
