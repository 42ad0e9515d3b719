#pragma once

#include "Dorvane/high/High.h"
#include "Generated.h"
