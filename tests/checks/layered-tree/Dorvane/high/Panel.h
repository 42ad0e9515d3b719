#pragma once

#include "Dorvane/high/ui/HighView.h"
