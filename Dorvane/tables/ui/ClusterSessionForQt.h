// The cluster session for Qt code. Qt's `emit` keyword is a macro, and a header the session pulls in
// calls Asio's cancellation_signal::emit; the macro is set aside while the session is read.
#pragma once

#pragma push_macro("emit")
#undef emit
#include "Dorvane/session/ClusterSession.h"
#pragma pop_macro("emit")
