// gzip content coding for response bodies.
#pragma once

#include <string>
#include <string_view>

namespace kubetest {

std::string gzipCompress(std::string_view data);

}  // namespace kubetest
