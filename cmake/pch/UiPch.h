// Precompiled for the Qt layers.
#pragma once
#include "CorePch.h"

#include <QtCore>
#include <QtGui>
#include <QtWidgets>
