// A titled card whose body is drawn anew from a model of its own at every change of the model:
// the base of the cards that load, watch or poll what they show.
#pragma once

#include "Platform/async/Signal.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

class QVBoxLayout;

namespace dorvane::components::ui {

class ContentCard;

class LiveContentCard : public QWidget {
    Q_OBJECT
protected:
    explicit LiveContentCard(const QString& title, QWidget* parent);

    /// Draws now, and again after every change `changed` tells of.
    void follow(async::Signal<void()>& changed);
    virtual void render() = 0;

    void setTitle(const QString& title);

    /// How a new body stands in the card: at its natural width at the leading edge, or across it.
    enum class BodyWidth { natural, full };
    /// Starts a new, empty body column in place of the last one, whose texts go at once; the body
    /// shows once placeBody() adds it, filled.
    QVBoxLayout* beginBody(BodyWidth width, int spacing = 6);
    void placeBody();

private:
    ContentCard* card_;
    QWidget* body_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

} // namespace dorvane::components::ui
