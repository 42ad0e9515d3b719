// The core's tests take their locale from the environment, as the application does (its
// QApplication sets it), so that a text built in the user's number format shows in a test.
#include <clocale>

namespace {

const bool environmentLocale = std::setlocale(LC_ALL, "") != nullptr;

} // namespace
