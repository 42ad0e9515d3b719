#include "Dorvane/exec/SelectedDetailExecLifetime.h"

namespace dorvane::exec {

SelectedDetailExecLifetime::~SelectedDetailExecLifetime() { owner_.release(); }

void SelectedDetailExecLifetime::apply(const Key& key, bool presentationAvailable)
{
    if (key_ != key) {
        key_ = key;
        owner_.update(key.target, key.connection, key.resolved);
    }
    if (presentationAvailable_ != presentationAvailable) {
        presentationAvailable_ = presentationAvailable;
        owner_.setPresentationAvailable(presentationAvailable);
    }
}

} // namespace dorvane::exec
