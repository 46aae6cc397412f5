// The timer seam: what a tick-driven piece of logic needs of a timer, so that it runs on a QTimer
// in the program and is ticked by hand in tests and the command-line tool.
#pragma once

#include <QTimer>

namespace base {

/// What a tick-driven piece of logic needs of a timer.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

/// ITimer over a QTimer (a named child of the panel, so it keeps its design name).
class QtTimer : public ITimer {
public:
    explicit QtTimer(QTimer* timer) : m_timer(timer) {}
    void Start(int intervalMs) override { m_timer->start(intervalMs); }
    void Stop() override { m_timer->stop(); }
    bool IsActive() const override { return m_timer->isActive(); }

private:
    QTimer* m_timer;
};

/// A timer that only records its state (tests and the command-line tool tick by hand).
class ManualTimer : public ITimer {
public:
    void Start(int intervalMs) override
    {
        m_interval = intervalMs;
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool IsActive() const override { return m_active; }
    int Interval() const { return m_interval; }

private:
    bool m_active = false;
    int m_interval = 0;
};

} // namespace base
