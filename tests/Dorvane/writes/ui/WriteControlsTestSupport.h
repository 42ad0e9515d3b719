// What the write controls' view tests share: the kinds they write, the texts and buttons a user sees,
// and a session on the test API server with the stored objects at hand.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <boost/json.hpp>

#include <string>
#include <string_view>

namespace dorvane::writes::ui::testing {

inline const client::ResourceKind deployments{"apps", "v1", "deployments", "Deployment", "deployment", true,
                                              {"get", "list", "watch", "patch", "delete"}, {}, {}};

inline boost::json::object json(std::string_view text) { return boost::json::parse(text).as_object(); }

// Every label text under `root`, joined by new lines, for asserting on what the user reads.
inline QString shownTexts(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// The visible push button titled `text`, or null.
inline QPushButton* pushButton(QWidget* root, const QString& text)
{
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisibleTo(root))
            return button;
    return nullptr;
}

class WriteControlsBench : public test::UiSessionBench {
protected:
    // The server's copy of an object; null when it has none.
    boost::json::value stored(const std::string& group, const std::string& resource, const std::string& ns,
                              const std::string& name)
    {
        auto found = server.object({{group, resource}, ns, name});
        return found ? boost::json::value(*found) : boost::json::value();
    }

    std::string uidOf(const std::string& group, const std::string& resource, const std::string& ns, const std::string& name)
    {
        return std::string(stored(group, resource, ns, name).at_pointer("/metadata/uid").as_string());
    }
};

} // namespace dorvane::writes::ui::testing
