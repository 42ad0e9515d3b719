#include "Platform/json/JsonParseOptions.h"

namespace dorvane {

boost::json::parse_options jsonParseOptions()
{
    boost::json::parse_options options;
    options.max_depth = jsonMaximumDepth;
    return options;
}

} // namespace dorvane
