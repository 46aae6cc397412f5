// The HART search over polling addresses 0-15 and the primary-variable read cycle, as logic that
// the sensor description's panel drives: a timer interface instead of a widget timer, so tests
// tick them without waiting and the panel only wires buttons, labels and the progress bar.
#pragma once

#include "base/timer.h"
#include "hart/hart.h"
#include "link/interface.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace hart {

using base::ITimer;
using base::ManualTimer;
using base::QtTimer;

inline constexpr int kSearchIntervalMs = 2000;
inline constexpr int kPvIntervalMs = 500;
inline constexpr int kLastPollingAddress = 15;
/// While the range reply is awaited the search ticks this often...
inline constexpr int kRangePollMs = 250;
/// ... until it comes or this time has passed since its request. A HART exchange at 1200 bit/s
/// takes several hundred ms (the modem's retries more), so the reply is never there at once.
inline constexpr int kRangeTimeoutMs = 3000;

class HartSearch {
public:
    HartSearch(devlink::TInterface& link, THart& hart, DeviceRecord& device, ITimer& timer);

    /// HartModem := 1, command 0 to address 0, timer on. Returns 0, or -1 when a write fails.
    int Start();
    /// One timer tick: read and decode the answer; on nothing, try the next address (the progress
    /// shows it) or end after 15; on a device, ask for its range (command 15) and tick every
    /// kRangePollMs from then on. Those ticks collect the range reply; the search ends when it has
    /// come (decoded or not) or when the range time-out has passed without it.
    void Tick();
    /// Ends the search (also the stop button).
    void Stop();

    bool Active() const { return m_timer.IsActive(); }
    int Address() const { return m_address; }
    /// A device answered and its range reply is awaited.
    bool AwaitingRange() const { return m_awaitingRange; }
    /// How long the range reply is awaited (kRangeTimeoutMs unless changed).
    void SetRangeTimeout(int ms) { m_rangeTimeoutMs = ms; }

    std::function<void()> onStarted; ///< disable the search button, show the progress, clear the labels
    std::function<void(int address)> onProgress;      ///< the address now asked
    std::function<void(const QString& model)> onName; ///< a device answered (its model text, may be empty)
    /// the range request was sent and its reply came or timed out; whether it decoded
    std::function<void(bool rangeRead)> onFound;
    std::function<void()> onEnded; ///< timer off, search button back

private:
    int SendIdentify();
    bool ReadResponse(ResponseRecord* record);
    void CollectRange();

    devlink::TInterface& m_link;
    THart& m_hart;
    DeviceRecord& m_device;
    ITimer& m_timer;
    int m_address = 0;
    bool m_awaitingRange = false;
    int m_rangeTimeoutMs = kRangeTimeoutMs;
    std::chrono::steady_clock::time_point m_rangeDeadline;
};

class HartPvReader {
public:
    HartPvReader(devlink::TInterface& link, THart& hart, DeviceRecord& device, ITimer& timer);

    /// HartModem := 1, phase 0, timer on (500 ms). Returns the modem write's result; when it fails
    /// the timer stays (or goes) off.
    int Start();
    /// Phase 0 sends command 1 to the long address; phase 1 reads and decodes the reply.
    void Tick();
    /// Phase 0, PV missing, HartModem := 0, timer off.
    void Stop();

    /// The latest primary variable, NaN when not read.
    float Pv() const { return m_pv; }
    int Phase() const { return m_phase; }

private:
    devlink::TInterface& m_link;
    THart& m_hart;
    DeviceRecord& m_device;
    ITimer& m_timer;
    int m_phase = 0;
    float m_pv;
};

} // namespace hart
