#include "tests/support/demo/DemoBuilder.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <cstdio>

namespace kubetest {

DemoBuilder::DemoBuilder(std::function<Clock::time_point()> clock, std::uint64_t seed)
    : clock_(std::move(clock)), random_(seed) {}

std::string DemoBuilder::ago(std::chrono::seconds age) const { return json::timestamp(now() - age); }

std::string DemoBuilder::uid() {
    std::uint64_t high = random_();
    std::uint64_t low = random_();
    char text[40];
    // Version 4, variant 1, as the API server makes them.
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xffff), static_cast<unsigned>(high & 0x0fff),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

std::string DemoBuilder::suffix() {
    static const char alphabet[] = "bcdfghjklmnpqrstvwxz2456789";
    std::string out;
    for (int i = 0; i < 5; ++i) out += alphabet[below(sizeof alphabet - 1)];
    return out;
}

std::uint64_t DemoBuilder::below(std::uint64_t bound) { return bound == 0 ? 0 : random_() % bound; }

boost::json::object DemoBuilder::meta(const std::string& ns, const std::string& name, std::chrono::seconds age,
                                      boost::json::object labels) {
    boost::json::object m;
    m["name"] = name;
    if (!ns.empty()) m["namespace"] = ns;
    m["uid"] = uid();
    m["creationTimestamp"] = ago(age);
    if (!labels.empty()) m["labels"] = std::move(labels);
    return m;
}

}  // namespace kubetest
