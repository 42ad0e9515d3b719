#pragma once

#include "Base/Base.h"
#include "Dorvane/high/High.h"
