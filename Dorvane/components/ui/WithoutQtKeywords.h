// Core headers use the word `emit` (a cancellation signal's call, a YAML error case), which Qt's
// keyword macro would blank out. A Qt file includes this before any core header, and writes Q_EMIT.
#pragma once

#include <QtCore/qtmetamacros.h>

#undef emit
