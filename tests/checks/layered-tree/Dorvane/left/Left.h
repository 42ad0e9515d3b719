#pragma once

#include "Dorvane/right/Right.h"
