#include "Sorinex/SorinexTerminalFontFamily.h"

#include <stdexcept>

namespace sorinex {

boost::json::value toJson(const SorinexTerminalFontFamily& family)
{
    return boost::json::object{{"name", family.name}};
}

SorinexTerminalFontFamily fontFamilyFromJson(const boost::json::value& json)
{
    const auto* object = json.if_object();
    const auto* name = object ? object->if_contains("name") : nullptr;
    if (!name || !name->is_string())
        throw std::invalid_argument("font family needs a string name");
    return std::string(name->get_string());
}

} // namespace sorinex
