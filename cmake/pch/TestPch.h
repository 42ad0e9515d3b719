// Precompiled for the test programs of the Qt-free layers: the core's headers and GoogleTest's.
#pragma once
#include "CorePch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
