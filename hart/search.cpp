/*
 * Runs two timer-driven HART exchanges over the link's HART channel, both writing decoded replies
 * into the DeviceRecord they hold by reference. HartSearch sends command 0 to polling addresses 0
 * to kLastPollingAddress, one per tick. On the first decoded answer it asks that address for
 * command 15, then ticks every kRangePollMs until the reply comes or the deadline passes, and
 * stops. HartPvReader alternates its ticks between sending command 1 to the record's long address
 * and reading the reply into Pv(). Each turns the HartModem register on in Start and needs Tick
 * called on every timer expiry.
 */
#include "hart/search.h"

#include <cmath>
#include <limits>

using namespace devlink;

namespace hart {
namespace {
constexpr int kFrameCapacity = 64;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

HartSearch::HartSearch(TInterface& link, THart& hart, DeviceRecord& device, ITimer& timer)
    : m_link(link), m_hart(hart), m_device(device), m_timer(timer)
{
}

int HartSearch::SendIdentify()
{
    std::uint8_t frame[kFrameCapacity];
    // Command 0 with no data bytes to the current polling address; it counts as sent only when a
    // frame was built and WriteBlock returned 0.
    const int n = m_hart.BuildShortFrame(frame, sizeof frame, m_address, 0, 0, nullptr);
    return n > 0 && m_link.WriteBlock(HartChannel, frame, n) == 0 ? 0 : -1;
}

bool HartSearch::ReadResponse(ResponseRecord* record)
{
    std::uint8_t bytes[kBlockReadSize];
    int n = 0;
    if (m_link.ReadBlock(HartChannel, bytes, sizeof bytes, &n) != 0) return false;
    if (THart::ParseResponse(bytes, n, record) != 0) return false;
    return m_hart.DecodeResponse(*record, &m_device) == 0;
}

int HartSearch::Start()
{
    m_awaitingRange = false;
    if (m_link.WriteRegisterInt(HartModem, 1) != 0) return -1;
    m_address = 0;
    if (SendIdentify() != 0) return -1;
    m_timer.Start(kSearchIntervalMs);
    if (onStarted) onStarted();
    return 0;
}

void HartSearch::Tick()
{
    if (m_awaitingRange) {
        CollectRange();
        return;
    }
    ResponseRecord r;
    // A reply that decodes must be the command 0 answer of the address asked.
    if (!ReadResponse(&r) || r.command != 0) {
        // No usable answer, so move on. At address 15 the increment gives 16, which fails the
        // bound, so the search stops; a failed send stops it early too.
        ++m_address;
        if (m_address <= kLastPollingAddress && SendIdentify() == 0) {
            if (onProgress) onProgress(m_address);
            return;
        }
        Stop();
        return;
    }
    if (onName) onName(m_device.model);
    std::uint8_t frame[kFrameCapacity];
    const int n = m_hart.BuildShortFrame(frame, sizeof frame, m_address, 15, 0, nullptr);
    if (n <= 0 || m_link.WriteBlock(HartChannel, frame, n) != 0) {
        Stop();
        return;
    }
    // the reply takes a HART exchange on the loop: collected on the following ticks
    m_awaitingRange = true;
    // The deadline is fixed once, at the request. With the default 3000 ms and ticks every 250 ms,
    // the reply gets about twelve collecting ticks.
    m_rangeDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_rangeTimeoutMs);
    m_timer.Start(kRangePollMs);
}

void HartSearch::CollectRange()
{
    std::uint8_t bytes[kBlockReadSize];
    int n = 0;
    ResponseRecord r;
    const bool arrived = m_link.ReadBlock(HartChannel, bytes, sizeof bytes, &n) == 0 &&
                         THart::ParseResponse(bytes, n, &r) == 0 && r.command == 15;
    // a reply that is there is taken even after the time-out (a tick may come late)
    if (!arrived && std::chrono::steady_clock::now() < m_rangeDeadline) return;
    // Only a parsed reply to command 15 is decoded. Past the deadline with no such reply,
    // onFound(false) is reported and the search stops.
    const bool decoded = arrived && m_hart.DecodeResponse(r, &m_device) == 0;
    m_awaitingRange = false;
    if (onFound) onFound(decoded);
    Stop();
}

void HartSearch::Stop()
{
    m_awaitingRange = false;
    m_timer.Stop();
    if (onEnded) onEnded();
}

HartPvReader::HartPvReader(TInterface& link, THart& hart, DeviceRecord& device, ITimer& timer)
    : m_link(link), m_hart(hart), m_device(device), m_timer(timer), m_pv(kNaN)
{
}

int HartPvReader::Start()
{
    const int r = m_link.WriteRegisterInt(HartModem, 1);
    m_phase = 0;
    if (r != 0) { // no modem, no cycle
        m_timer.Stop();
        m_pv = kNaN;
        return r;
    }
    m_timer.Start(kPvIntervalMs);
    return 0;
}

void HartPvReader::Tick()
{
    if (m_phase == 0) {
        std::uint8_t frame[kFrameCapacity];
        // Two ticks make one reading, so with kPvIntervalMs at 500 a new PV comes at most once a
        // second.
        const int n = m_hart.BuildLongFrame(frame, sizeof frame, m_device.longAddress, 1, 0, nullptr);
        if (n > 0 && m_link.WriteBlock(HartChannel, frame, n) == 0)
            m_phase = 1;
        else
            m_pv = kNaN;
        return;
    }
    // Phase returns to 0 and the PV to NaN before the read. Any failed read, parse, command
    // mismatch or decode therefore leaves Pv() NaN until a good reply arrives.
    m_phase = 0;
    m_pv = kNaN;
    std::uint8_t bytes[kBlockReadSize];
    int n = 0;
    ResponseRecord r;
    if (m_link.ReadBlock(HartChannel, bytes, sizeof bytes, &n) == 0 &&
        THart::ParseResponse(bytes, n, &r) == 0 && r.command == 1 && m_hart.DecodeResponse(r, &m_device) == 0)
        m_pv = m_device.pv;
}

void HartPvReader::Stop()
{
    m_phase = 0;
    m_pv = kNaN;
    m_link.WriteRegisterInt(HartModem, 0);
    m_timer.Stop();
}

} // namespace hart
