/*
 * Runs a serving thread on the master side of a pseudo-terminal. The thread feeds incoming bytes
 * to a request parser, passes each complete request to the handler, and writes back a reply frame
 * shaped by the current faults. Other threads reach the serving thread only through the mutex:
 * faults, the trace callback and the request log are read or swapped under it. Unplug and Plug
 * post a control request, which the loop carries out between reads while the caller waits on the
 * condition variable. Both of them return at once when no thread has been started.
 */
#include "simulator/transport.h"

#include <QFile>

#include <chrono>

namespace sim {
namespace {

void SleepUs(long us)
{
    // A pause of zero or less returns at once, so fault settings of 0 add no delay.
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// The address a request came from: its first field.
int RequestAddress(const std::string& text)
{
    // Reads the leading digits only and stops at the first non-digit or once the value passes 255:
    // "12;..." gives 12, and a text that starts without a digit gives 0.
    int a = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        a = a * 10 + (c - '0');
        if (a > 255) break;
    }
    return a;
}

} // namespace

PtyTransport::PtyTransport(Handler handler) : m_handler(std::move(handler)) {}

PtyTransport::~PtyTransport() { Stop(); }

int PtyTransport::OpenPty()
{
    if (m_pty.Open() != 0) return -1;
    m_slave = m_pty.SlavePath();
    // When a link path is given, the slave is announced under that path; if the link cannot be
    // made, the pty is closed again so that a failed open leaves nothing behind.
    if (!m_link.isEmpty() && platform::ReplaceSymlink(m_slave, m_link) != 0) {
        m_pty.Close();
        return -1;
    }
    m_plugged = true;
    return 0;
}

int PtyTransport::Start(const QString& linkPath)
{
    // Stopping first makes Start usable again: any earlier thread is joined, and its pty and link
    // are removed before new ones are made.
    Stop();
    m_link = linkPath;
    if (OpenPty() != 0) return -1;
    // The flag is cleared after the pty opened and before the thread starts, so the new loop does
    // not see the stop flag left by an earlier Stop.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return 0;
}

void PtyTransport::Stop()
{
    // Only a running thread is joined; the pty and the link are cleaned up in either case, so Stop
    // after a failed Start still removes the link.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    m_pty.Close();
    if (!m_link.isEmpty()) QFile::remove(m_link);
    m_plugged = false;
}

QString PtyTransport::PortPath() const
{
    std::lock_guard lock(m_mutex);
    return m_link.isEmpty() ? m_slave : m_link;
}

QString PtyTransport::SlavePath() const
{
    std::lock_guard lock(m_mutex);
    return m_slave;
}

void PtyTransport::SetFaults(const Faults& f)
{
    std::lock_guard lock(m_mutex);
    m_faults = f;
}

Faults PtyTransport::GetFaults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

bool PtyTransport::Plugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

void PtyTransport::Unplug()
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) return;
    m_control = Control::Unplug;
    // Blocks until the loop has carried out the request and reset m_control; waiting releases the
    // mutex so that the loop can take it.
    m_controlDone.wait(lock, [this] { return m_control == Control::None; });
}

int PtyTransport::Plug()
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) return -1;
    m_control = Control::Plug;
    m_controlDone.wait(lock, [this] { return m_control == Control::None; });
    return m_controlResult;
}

std::vector<std::string> PtyTransport::Requests() const
{
    std::lock_guard lock(m_mutex);
    return {m_requests.begin(), m_requests.end()};
}

void PtyTransport::ClearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void PtyTransport::SetTrace(std::function<void(const std::string&, const std::string&)> f)
{
    std::lock_guard lock(m_mutex);
    m_trace = std::move(f);
}

void PtyTransport::Run()
{
    std::uint8_t buf[4096];
    bool peer = false; // a client holds the port open
    while (!m_stop) {
        {
            std::lock_guard lock(m_mutex);
            // Control requests are handled here, between reads on this same thread, so the pty is
            // never closed in the middle of a Read.
            if (m_control != Control::None) {
                peer = false;
                if (m_control == Control::Unplug) {
                    m_pty.Close();
                    if (!m_link.isEmpty()) QFile::remove(m_link);
                    m_plugged = false;
                    m_controlResult = 0;
                } else {
                    // Plugging a port that is already plugged succeeds without creating a new pty.
                    m_controlResult = m_plugged ? 0 : OpenPty();
                }
                // A fresh parser drops any partial frame left from the old connection.
                m_parser = devlink::RequestParser();
                m_control = Control::None;
                m_controlDone.notify_all();
            }
        }
        // While unplugged, the loop polls every 2 ms for a Plug request or for Stop.
        if (!m_pty.IsOpen()) {
            SleepUs(2000);
            continue;
        }
        const int ready = m_pty.Wait(20);
        // The peer counts as present while data arrives or the slave is held open. The first pass
        // where neither holds, after a peer was seen, is taken as its close and is handled once by
        // PeerGone.
        if (ready == 1 || m_pty.SlaveOpen()) {
            peer = true;
        } else if (peer) {
            peer = false;
            PeerGone();
        }
        if (ready != 1) continue;
        const int n = m_pty.Read(buf, sizeof buf);
        // Each complete request is served before the next byte is parsed, so replies leave in the
        // order the requests came.
        for (int i = 0; i < n; ++i)
            if (m_parser.ParseByte(buf[i])) Serve(m_parser.Text());
    }
}

// Called from Run once each time a peer leaves. On the replacement path the link name is reused
// for the new slave; if opening the new pty fails, the link is removed and the port counts as
// unplugged.
void PtyTransport::PeerGone()
{
    // A real adapter's port leaves exclusive mode on its last close, however its program ended.
    if (m_pty.ReleaseExclusive() != 1) return;
    // The mode could not be cleared here: a new pseudo-terminal under the same link name, free.
    std::lock_guard lock(m_mutex);
    m_parser = devlink::RequestParser();
    if (OpenPty() != 0) {
        if (!m_link.isEmpty()) QFile::remove(m_link);
        m_plugged = false;
    }
}

void PtyTransport::Serve(const std::string& request)
{
    ++m_count;
    Faults f;
    std::function<void(const std::string&, const std::string&)> trace;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // The log keeps only the latest 1000 requests, dropping the oldest first.
        if (m_requests.size() > 1000) m_requests.pop_front();
        // The faults are copied before the counters are decremented, so a count of 1 still applies
        // to this reply. A count of -1 stays as it is and so applies to every reply, and 0 stays
        // off.
        f = m_faults;
        // consume the counted faults
        auto take = [](int& c) {
            if (c > 0) --c;
        };
        take(m_faults.noReply);
        take(m_faults.wrongChecksum);
        take(m_faults.garbage);
        take(m_faults.split);
        trace = m_trace;
    }
    // With no handler, the reply is device error 1 with empty data.
    const Reply reply = m_handler ? m_handler(request) : Reply {"", 1, false};
    if (trace) {
        // The trace shows the reply as address;data;, with $N before the last ';' for device error
        // N, and no framing or checksum; a silent reply shows as "(no reply)". Faults do not
        // change this text.
        std::string shown = reply.silent ? std::string("(no reply)")
                                         : std::to_string(RequestAddress(request)) + ';' + reply.data +
                                               (reply.deviceError > 0 ? '$' + std::to_string(reply.deviceError) : "") + ';';
        trace(request, shown);
    }
    // A noReply fault still logs and traces the request; only the write is skipped.
    if (reply.silent || f.noReply != 0) return;

    std::string frame = devlink::ReplyFrame(RequestAddress(request), reply.data, reply.deviceError, f.withCr);
    if (f.wrongChecksum != 0) {
        // corrupt the last checksum digit
        const size_t last = frame.size() - (f.withCr ? 2 : 1);
        frame[last] = frame[last] == '9' ? '0' : char(frame[last] + 1);
    }
    // The noise is a fixed 12-byte prefix added in front of the frame, possibly one already
    // corrupted, so the garbage and wrongChecksum faults combine.
    if (f.garbage != 0) frame = std::string("\x13\x37garbage!1;9", 12) + frame;

    if (f.delayMs > 0) SleepUs(long(f.delayMs) * 1000);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    // Split writes take priority: wire timing applies only when split is off.
    if (f.split != 0) {
        for (size_t i = 0; i < frame.size(); ++i) {
            m_pty.Write(bytes + i, 1);
            SleepUs(f.splitPauseUs);
        }
        return;
    }
    if (f.wireTiming) {
        // 115200 Bd, 10 bits per byte: 86.8 us a byte; written in small bursts at that pace.
        SleepUs(f.turnaroundUs);
        constexpr size_t kBurst = 8;
        for (size_t i = 0; i < frame.size(); i += kBurst) {
            const size_t n = std::min(kBurst, frame.size() - i);
            // n*868/10 microseconds at 86.8 µs a byte: a full burst of 8 bytes sleeps 694 µs
            // before it is written.
            SleepUs(long(n * 868 / 10));
            m_pty.Write(bytes + i, int(n));
        }
        return;
    }
    m_pty.Write(bytes, int(frame.size()));
}

} // namespace sim
