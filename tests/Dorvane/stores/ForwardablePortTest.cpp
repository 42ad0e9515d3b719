/*
 * Checks which ports of a pod or service are offered for forwarding and how they are labelled.
 * Pods come in typed or as plain JSON, and both routes must lead to equal ports; services are read
 * from JSON, either whole or one port element at a time. Only TCP ports are offered, a missing
 * protocol counts as TCP, and malformed input yields no port instead of an error.
 */
#include "Dorvane/stores/ForwardablePort.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using dorvane::ForwardablePort;
using dorvane::client::JSONValue;

namespace {

std::vector<std::string> labels(const std::vector<ForwardablePort>& ports)
{
    std::vector<std::string> out;
    for (const auto& port : ports)
        out.push_back(port.label);
    return out;
}

// Five ports in all, of which three are offered: 9100 is UDP, and 7000 belongs to an init
// container, which is not looked at. 9090 names no protocol and is taken as TCP.
constexpr const char* twoContainers = R"({"spec":{"containers":[
    {"name":"web","ports":[{"containerPort":8080,"name":"api"},{"containerPort":9090}]},
    {"name":"metrics","ports":[{"containerPort":9100,"protocol":"UDP"},{"containerPort":8080,"protocol":"TCP"}]}],
  "initContainers":[{"name":"init","ports":[{"containerPort":7000}]}]}})";

} // namespace

TEST(ForwardablePort, TypedAndJSONPodsGiveTheSameTCPPortsInContainerOrder)
{
    const auto document = boost::json::parse(twoContainers);
    const auto typed = ForwardablePort::declaredPorts(dorvane::kube::Pod::fromJSON(document));
    const auto value = JSONValue::fromJSON(document);
    const auto fromJSON = ForwardablePort::declaredPorts(&value);
    // A label is the number, then the port's name if it has one, then the container in
    // parentheses.
    const std::vector<std::string> expected{"8080 \u00B7 api (web)", "9090 (web)", "8080 (metrics)"};
    EXPECT_EQ(labels(typed), expected);
    EXPECT_EQ(typed, fromJSON);
    // One number declared twice stays twice, with labels and identities of their own.
    EXPECT_EQ(typed[0].port, typed[2].port);
    EXPECT_NE(typed[0].id(), typed[2].id());
    // The id joins number, name and label, so the same number in two containers still gives two
    // identities.
    EXPECT_EQ(typed[0].id(), "8080|api|8080 \u00B7 api (web)");
    EXPECT_EQ(typed[1].name, std::nullopt);
}

TEST(ForwardablePort, PodObjectsThatOfferNothing)
{
    // In turn: no spec, no containers, containers that are not an array, protocols other than
    // exactly "TCP" (lower case does not match), and ports whose number is missing, not numeric,
    // null or far out of range, or that are not objects at all.
    const char* cases[] = {
        R"({})",
        R"({"spec":{}})",
        R"({"spec":{"containers":{}}})",
        R"({"spec":{"containers":[{"name":"a","ports":[{"containerPort":53,"protocol":"UDP"},{"containerPort":1,"protocol":"tcp"}]}]}})",
        R"({"spec":{"containers":[{"name":"a","ports":[{"name":"x"},{"containerPort":"abc"},{"containerPort":null},{"containerPort":1e300}, 7]}]}})",
    };
    for (const char* text : cases) {
        const auto value = JSONValue::parse(text);
        EXPECT_TRUE(ForwardablePort::declaredPorts(&value).empty()) << text;
    }
    // The cast selects the JSON overload, since a bare null pointer does not say which kind of pod
    // is meant.
    EXPECT_TRUE(ForwardablePort::declaredPorts(static_cast<const JSONValue*>(nullptr)).empty());
    EXPECT_TRUE(ForwardablePort::declaredPorts(dorvane::kube::Pod{}).empty());
}

TEST(ForwardablePort, PodObjectPortNumbersConvertAsJSONNumbersDo)
{
    // A numeric string is parsed, 80.9 is cut to 80 and not rounded, and true becomes 1. The
    // protocol 7 is not a string and is treated as if it were absent, so the port still counts as
    // TCP.
    const auto value = JSONValue::parse(
        R"({"spec":{"containers":[{"ports":[{"containerPort":"8080"},{"containerPort":80.9},{"containerPort":true,"protocol":7}]}]}})");
    const auto ports = ForwardablePort::declaredPorts(&value);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].port, 8080);
    EXPECT_EQ(ports[1].port, 80);
    EXPECT_EQ(ports[2].port, 1);
    EXPECT_EQ(ports[0].label, "8080"); // a container without a name adds no parentheses
}

TEST(ForwardablePort, ServicePortLabels)
{
    struct Case {
        const char* element;
        std::optional<std::string> label; // none: not offered
    };
    // The arrow appears only when the target differs from the port. 443 and "443" both count as
    // the same target, and a target of an unusable type is ignored. An element that is not an
    // object, such as the string "80", offers nothing.
    const Case cases[] = {
        {R"({"name":"web","port":80,"targetPort":8080})", "80 \u00B7 web \u2192 8080"},
        {R"({"port":443,"targetPort":443})", "443"},
        {R"({"port":443,"targetPort":"443"})", "443"},
        {R"({"name":"rpc","port":9000,"targetPort":"rpc-port"})", "9000 \u00B7 rpc \u2192 rpc-port"},
        {R"({"port":8443,"protocol":"TCP"})", "8443"},
        {R"({"port":81,"targetPort":{}})", "81"},
        {R"({"port":53,"protocol":"UDP"})", std::nullopt},
        {R"({"port":5060,"protocol":"SCTP"})", std::nullopt},
        {R"({"name":"noport"})", std::nullopt},
        {R"("80")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto port = ForwardablePort::fromServicePort(JSONValue::parse(c.element));
        EXPECT_EQ(port ? std::optional(port->label) : std::nullopt, c.label) << c.element;
    }
}

TEST(ForwardablePort, ServiceObjectKeepsItsTCPPortsInOrder)
{
    const auto service = JSONValue::parse(R"({"spec":{"ports":[
        {"name":"dns","port":53,"protocol":"UDP"},{"name":"web","port":80,"targetPort":8080},{"port":443}]}})");
    const auto ports = ForwardablePort::servicePorts(&service);
    // The UDP port is dropped, and the other two keep their order.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], (ForwardablePort{"web", 80, "80 \u00B7 web \u2192 8080"}));
    EXPECT_EQ(ports[1], (ForwardablePort{std::nullopt, 443, "443"}));
    // Here ports is a string where an array belongs, which reads as no ports.
    const auto noPorts = JSONValue::parse(R"({"spec":{"ports":"80"}})");
    EXPECT_TRUE(ForwardablePort::servicePorts(&noPorts).empty());
    EXPECT_TRUE(ForwardablePort::servicePorts(nullptr).empty());
}

TEST(ForwardablePort, AnAbsentNameDiffersFromAnEmptyOne)
{
    // Port and label are equal in both, so the name alone decides the comparison.
    const ForwardablePort unnamed{std::nullopt, 80, "80"};
    const ForwardablePort empty{"", 80, "80"};
    EXPECT_NE(unnamed, empty);
}
