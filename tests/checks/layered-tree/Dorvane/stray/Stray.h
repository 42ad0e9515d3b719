#pragma once

#include "Dorvane/low/Low.h"
