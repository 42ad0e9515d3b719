// The change signal of a core model. Its slots run in connection order; a slot that throws is logged
// and the next one runs, so the emitter, often a coroutine between two awaits, carries on as if the
// slot had returned.
#pragma once

#include "Platform/async/FailureLog.h"

#include <boost/signals2/signal.hpp>

#include <exception>

namespace dorvane::async {

struct SlotFailureLogging {
    using result_type = void;

    template <typename InputIterator>
    void operator()(InputIterator first, InputIterator last) const
    {
        for (; first != last; ++first) {
            try {
                *first;
            } catch (...) {
                logFailure("a signal's slot", std::current_exception());
            }
        }
    }
};

template <typename Signature>
using Signal = boost::signals2::signal<Signature, SlotFailureLogging>;

} // namespace dorvane::async
