#pragma once
#include <string>
#include "platform/files.h"
