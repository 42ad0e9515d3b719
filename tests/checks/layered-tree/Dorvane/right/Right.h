#pragma once

#include "Dorvane/left/Left.h"
#include "Dorvane/low/Low.h"
