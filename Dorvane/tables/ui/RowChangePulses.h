// The change pulse of a table's rows: a row whose content changed is highlighted behind its Name
// cell at once and faded out, on the curve of the single views' change pulse. One timer for the
// whole table, running only while some row pulses; the first display of a row never pulses.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <string>
#include <string_view>
#include <unordered_map>

namespace dorvane::tables::ui {

class RowChangePulses : public QObject {
    Q_OBJECT
public:
    // A frame every 33 ms: enough for a 0.3 s fade, and a churning table repaints half as often.
    static constexpr int frameMs = 33;

    explicit RowChangePulses(QObject* parent = nullptr);

    void start(const std::string& id);
    // The highlight's opacity for the row now: 0 when it does not pulse.
    qreal opacity(std::string_view id) const;
    bool isPulsing() const { return !started_.empty(); }
    void clear();

Q_SIGNALS:
    // Once per frame while rows pulse, and once after the last one ended: repaint the Name cells.
    void frame();

private:
    void advance();

    QElapsedTimer clock_;
    QTimer timer_;
    std::unordered_map<std::string, qint64> started_; // row id → the clock's milliseconds at the change
};

} // namespace dorvane::tables::ui
