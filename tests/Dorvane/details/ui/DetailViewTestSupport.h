// What the detail views' widget tests share: a connected session on the test API server, rows made
// from stored objects as a table would list them, text lookups and screenshots under
// test-artifacts/details.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"
#include "Platform/kube/Iso8601.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <QLabel>
#include <QWidget>

#include <boost/json/parse.hpp>

#include <chrono>
#include <string>

namespace dorvane::details::testing {

inline boost::json::object parseObject(const std::string& json) { return boost::json::parse(json).as_object(); }

/// The moment `seconds` ago as the API writes it.
inline std::string ago(std::chrono::seconds seconds)
{
    return kube::formatIso8601(std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now()) -
                               seconds);
}

/// The row a table lists for a stored object.
inline watch::RowItem rowOf(const boost::json::object& stored)
{
    const auto& meta = stored.at("metadata").as_object();
    watch::RowItem row;
    row.name = meta.at("name").as_string().c_str();
    row.metadata = kube::ObjectMeta::fromJSON(stored.at("metadata"));
    row.namespaceName = row.metadata->namespaceName;
    row.created = row.metadata->creationTimestamp;
    row.deletionRequested = row.metadata->deletionTimestamp.has_value();
    row.id = row.metadata->uid.value_or(row.namespaceName.value_or("") + "/" + row.name);
    return row;
}

inline std::string eventJSON(const std::string& name, const std::string& ns, const std::string& kind,
                             const std::string& objectName, const std::string& uid, const std::string& type,
                             const std::string& time, int count = 1, const std::string& message = "m")
{
    return R"({"apiVersion":"v1","kind":"Event","metadata":{"name":")" + name + R"(","namespace":")" + ns +
           R"("},"involvedObject":{"kind":")" + kind + R"(","name":")" + objectName + R"(","namespace":")" + ns +
           R"(","uid":")" + uid + R"("},"reason":")" + name + R"(","message":")" + message + R"(","type":")" + type +
           R"(","count":)" + std::to_string(count) + R"(,"lastTimestamp":")" + time + R"("})";
}

/// Whether `root` shows a label of exactly that text.
inline bool showsText(QWidget* root, const QString& text)
{
    for (auto* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    }
    return false;
}

/// How many shown labels read exactly that text.
inline int countText(QWidget* root, const QString& text)
{
    int count = 0;
    for (auto* label : root->findChildren<QLabel*>())
        count += label->isVisibleTo(root) && label->text() == text;
    return count;
}

inline void saveScreenshot(QWidget* widget, const QString& name)
{
    widget->repaint();
    QApplication::processEvents();
    EXPECT_FALSE(dorvane::test::saveScreenshot(widget, "details", name).isEmpty()) << name.toStdString();
}

} // namespace dorvane::details::testing
