// SIGTERM and SIGINT close every window and end the event loop, so that a launcher (the demo, a
// session manager) stopping Dorvane gets the same orderly end as the user closing it.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    static void received(int signal);
    QSocketNotifier* notifier_ = nullptr;
};
