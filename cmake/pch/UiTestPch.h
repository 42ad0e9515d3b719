// Precompiled for the view tests: the Qt layers' headers, QTest's and GoogleTest's.
#pragma once
#include "UiPch.h"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
