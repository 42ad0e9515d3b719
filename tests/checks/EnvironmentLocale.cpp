// Every test program takes its locale from the environment, as the application does (its
// QApplication sets it), so that a text built with the user's number format shows in a test.
#include <clocale>

namespace {

const bool environmentLocale = std::setlocale(LC_ALL, "") != nullptr;

} // namespace
