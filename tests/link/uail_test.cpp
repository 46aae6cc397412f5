// The frame layer over a real pseudo-terminal, against a scripted peer.
#include "link/uail.h"
#include "simulator/transport.h"
#include "tests/support/busy_load.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_peer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <mutex>

using namespace devlink;

namespace {

using ScriptedPeer = testsupport::ScriptedPeer;

// The peer's standing reply "50" answers any request that has no queued reply. In the fault table,
// the resends are answered this way.
struct Fixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(peer.Start(), 0);
        uail.Initialise(peer.Path(), 115200, 1, 150);
        uail.SetLinkLost([this](int r) { lost.push_back(r); });
    }
    ScriptedPeer peer{sim::Reply{"50"}};
    TInterface_UAIL uail;
    std::vector<int> lost;
};

} // namespace

// One register read sends exactly one request, stores the reply data and the request text, and
// reports 0 once through the exchange-done callback.
TEST_F(Fixture, ExchangeEndToEnd)
{
    peer.Push({"12.500"});
    std::vector<int> done;
    uail.SetExchangeDone([&](int r) { done.push_back(r); });
    EXPECT_EQ(uail.CommandRegister(37, 22), 0);
    EXPECT_STREQ(uail.ReplyData(), "12.500");
    EXPECT_STREQ(uail.RequestText(), "1;37;22;");
    EXPECT_EQ(peer.Seen(), (std::vector<std::string>{"1;37;22;"}));
    EXPECT_EQ(done, (std::vector<int>{0}));
    EXPECT_TRUE(lost.empty());
    EXPECT_TRUE(uail.IsOpen()); // the port stays open between exchanges
}

// Pairs the faults and the queued reply with the expected result, device error, number of
// link-lost notifications and, on success, the reply data.
struct FaultCase {
    const char* name;
    sim::Faults faults;
    sim::Reply reply;
    int result;
    int deviceError;
    int linkLost;
    const char* data;
};

class FaultCases : public Fixture, public ::testing::WithParamInterface<FaultCase> {};

// Faults are set before the reply is queued, so they apply to this command's first exchange.
TEST_P(FaultCases, AsTheLinkSeesThem)
{
    const FaultCase& c = GetParam();
    peer.Transport().SetFaults(c.faults);
    peer.Push(c.reply);
    EXPECT_EQ(uail.CommandRegister(37, 22), c.result) << c.name;
    EXPECT_EQ(uail.DeviceErrorCode(), c.deviceError) << c.name;
    EXPECT_EQ(int(lost.size()), c.linkLost) << c.name;
    if (c.result == 0) {
        EXPECT_STREQ(uail.ReplyData(), c.data) << c.name;
    }
}

// Each count gives how many replies get that fault. cr chooses whether replies end with a CR.
static sim::Faults F(int noReply, int wrong, int garbage, int split, bool cr = true)
{
    sim::Faults f;
    f.noReply = noReply;
    f.wrongChecksum = wrong;
    f.garbage = garbage;
    f.split = split;
    f.withCr = cr;
    return f;
}

// One silent or corrupt reply costs only a resend, which is answered with "50". Two in a row give
// -3 and one link-lost notification. A device error gives -4 with its number, and link lost does
// not fire.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultCases,
    ::testing::Values(FaultCase{"clean", F(0, 0, 0, 0), {"1"}, 0, 0, 0, "1"},
                      FaultCase{"no_cr", F(0, 0, 0, 0, false), {"2"}, 0, 0, 0, "2"},
                      FaultCase{"split_over_reads", F(0, 0, 0, 1), {"123.456"}, 0, 0, 0, "123.456"},
                      FaultCase{"garbage_first", F(0, 0, 1, 0), {"7"}, 0, 0, 0, "7"},
                      // a read is sent once more when its reply does not come: the resend
                      // is answered with the peer's "50"
                      FaultCase{"silent_once", F(1, 0, 0, 0), {"7"}, 0, 0, 0, "50"},
                      FaultCase{"wrong_checksum_once", F(0, 1, 0, 0), {"7"}, 0, 0, 0, "50"},
                      FaultCase{"silent", F(2, 0, 0, 0), {"7"}, -3, 0, 1, ""},
                      FaultCase{"wrong_checksum", F(0, 2, 0, 0), {"7"}, -3, 0, 1, ""},
                      FaultCase{"device_error_6", F(0, 0, 0, 0), {"", 6}, -4, 6, 0, ""},
                      FaultCase{"device_error_wrong_checksum", F(0, 1, 0, 0), {"", 3}, -4, 3, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The device-error code is cleared at the start of each exchange, so the silent exchange that
// follows reports 0 and -3.
TEST_F(Fixture, DeviceErrorDoesNotOutliveItsExchange)
{
    peer.Push({"", 6});
    EXPECT_EQ(uail.CommandRegister(37, 22), -4);
    sim::Faults f;
    f.noReply = 2;
    peer.Transport().SetFaults(f);
    EXPECT_EQ(uail.CommandRegister(37, 22), -3); // silence, not a stale device error
    EXPECT_EQ(uail.DeviceErrorCode(), 0);
    EXPECT_EQ(lost, (std::vector<int>{-3}));
}

TEST_F(Fixture, RepeatCountSendsOnceAndLinkLostOncePerCommand)
{
    sim::Faults f;
    f.noReply = -1;
    peer.Transport().SetFaults(f);
    // Against a peer that never answers, three requests reach the peer, yet link lost fires once
    // for the whole command.
    EXPECT_EQ(uail.Command("1;37;22;", 2), -3);
    EXPECT_EQ(peer.Seen().size(), 3u);
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_EQ(uail.CommandOnly(0), -3);
    EXPECT_EQ(lost.size(), 2u);
}

// Opening a second port while one is open returns 0 but keeps the first. The name stays, and the
// next command reaches only the first peer.
TEST_F(Fixture, OpenOfSecondPortKeepsTheFirst)
{
    ScriptedPeer other{sim::Reply{"50"}};
    ASSERT_EQ(other.Start(), 0);
    EXPECT_EQ(uail.Open(peer.Path()), 0);
    EXPECT_EQ(uail.Open(other.Path()), 0);
    EXPECT_EQ(uail.PortName(), peer.Path());
    EXPECT_EQ(uail.CommandOnly(0), 0);
    EXPECT_EQ(peer.Seen().size(), 1u);
    EXPECT_TRUE(other.Seen().empty());
}

TEST_F(Fixture, BlockTransfers)
{
    peer.Push({""});
    const std::uint8_t frame[] = {0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};
    // The request carries the count 7 and the bytes as 14 hex digits.
    EXPECT_EQ(uail.BlockWrite(45, frame, 7), 0);
    EXPECT_EQ(peer.Seen().back(), "1;43;45;7;FFFF0280000082;");
    peer.Push({"0680"});
    std::uint8_t got[100];
    int n = -1;
    // The request asks for the buffer size, 100. The reply "0680" yields 2 bytes, so n is 2.
    EXPECT_EQ(uail.BlockRead(45, got, sizeof got, &n), 0);
    EXPECT_EQ(peer.Seen().back(), "1;42;45;100;");
    ASSERT_EQ(n, 2);
    EXPECT_EQ(got[0], 0x06);
    EXPECT_EQ(got[1], 0x80);
    // a block that cannot fit one request is refused before anything is sent
    std::vector<std::uint8_t> huge(600, 0x55);
    const size_t before = peer.Seen().size();
    // 600 bytes would need 1200 hex digits in a single request. The write is refused with -2 and
    // nothing is sent.
    EXPECT_EQ(uail.BlockWrite(45, huge.data(), int(huge.size())), -2);
    EXPECT_EQ(peer.Seen().size(), before);
}

TEST_F(Fixture, RealWrittenWithSixDecimalsWhateverTheLocale)
{
    testsupport::ScopedCommaLocale comma;
    peer.Push({""});
    // Under a comma locale the real still goes out with a dot and six decimals.
    EXPECT_EQ(uail.CommandRegisterReal(38, 25, 12.5f), 0);
    EXPECT_EQ(peer.Seen().back(), "1;38;25;12.500000;");
}

TEST(UailOpen, UnusablePortsGiveMinusOne)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // A plain file, /dev/null, a missing name, a relative path, an empty name and a directory must
    // all fail to open with -1. Each later command then returns -1 and fires link lost once with
    // -1.
    for (const QString& name : {plain, QStringLiteral("/dev/null"), QStringLiteral("ttyNoSuchPort9"),
                                QStringLiteral("../x"), QStringLiteral(""), dir.path()}) {
        TInterface_UAIL u;
        std::vector<int> lost;
        u.SetLinkLost([&](int r) { lost.push_back(r); });
        u.Initialise(name, 115200, 1, 5);
        EXPECT_EQ(u.Open(name), -1) << name.toStdString();
        EXPECT_EQ(u.CommandOnly(0), -1) << name.toStdString();
        EXPECT_EQ(lost, (std::vector<int>{-1})) << name.toStdString();
    }
}

TEST(UailUnplug, PortGoneGivesNoReplyAndLinkLost)
{
    ScriptedPeer peer{sim::Reply{"50"}};
    ASSERT_EQ(peer.Start(), 0);
    TInterface_UAIL u;
    int lost = 0;
    u.SetLinkLost([&](int) { ++lost; });
    u.Initialise(peer.Path(), 115200, 1, 150);
    ASSERT_EQ(u.CommandOnly(0), 0);
    peer.Transport().Unplug();
    const int r = u.CommandOnly(0);
    // Depending on which step meets the missing port first, either a failed write (-2) or no reply
    // (-3) is accepted. Link lost fires exactly once.
    EXPECT_TRUE(r == -2 || r == -3) << r;
    EXPECT_EQ(lost, 1);
}

TEST_F(Fixture, AReplyInManySmallPiecesIsTakenWithinTheTimeOut)
{
    // A full block read (200 hex digits) in single bytes 150 µs apart takes about 31 ms: every
    // byte wakes the wait, which once used up a budget counted in wake-ups long before the reply
    // was complete.
    std::string hex;
    // 100 hex pairs make 100 bytes, exactly filling the 100-byte buffer.
    for (int i = 0; i < 100; ++i)
        hex += "A5";
    peer.Push({hex});
    sim::Faults f;
    // Each byte travels in its own write, with a 150 µs pause between writes.
    f.split = 1;
    f.splitPauseUs = 150;
    peer.Transport().SetFaults(f);
    std::uint8_t got[100];
    int n = 0;
    EXPECT_EQ(uail.BlockRead(45, got, sizeof got, &n), 0);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(got[99], 0xA5);
    EXPECT_TRUE(lost.empty());
}

namespace {

// A peer whose every reply names the request it answers (the request text with ',' for ';').
struct EchoPeer {
    // Each reply is the request text with every ';' turned into ','. A reply taken for the wrong
    // request would therefore show a different text in ReplyData.
    sim::PtyTransport transport{[](const std::string& request) {
        std::string data = request;
        for (char& c : data)
            if (c == ';') c = ',';
        return sim::Reply{data};
    }};
};

} // namespace

// Late replies on a loaded machine: within the time-out or after it, each is taken as its own
// request's and never as the next one's; a read is sent a second time only when its reply has not
// come within two time-outs, and a write never.
TEST(UailLateReplies, EachReplyIsTakenForItsOwnRequest)
{
    EchoPeer peer;
    ASSERT_EQ(peer.transport.Start(), 0);
    TInterface_UAIL uail;
    std::vector<int> lost;
    uail.SetLinkLost([&](int r) { lost.push_back(r); });
    uail.Initialise(peer.transport.PortPath(), 115200, 1, 150);
    // The load stays active for every row below.
    testsupport::BusyLoad load;
    struct Row {
        int delayMs;
        int requests; // sent for one read
    } rows[] = {{120, 1}, {140, 1}, {200, 1}, {250, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.delayMs);
        sim::Faults f;
        f.delayMs = row.delayMs;
        peer.transport.SetFaults(f);
        const int before = peer.transport.RequestCount();
        ASSERT_EQ(uail.CommandRegister(37, 22), 0);
        EXPECT_STREQ(uail.ReplyData(), "1,37,22,");
        EXPECT_EQ(peer.transport.RequestCount() - before, row.requests);
        // the next requests, prompt again, get their own replies
        peer.transport.SetFaults({});
        ASSERT_EQ(uail.CommandRegister(37, 50), 0);
        EXPECT_STREQ(uail.ReplyData(), "1,37,50,");
        ASSERT_EQ(uail.CommandRegisterInt(38, 20, 2), 0);
        EXPECT_STREQ(uail.ReplyData(), "1,38,20,2,");
    }
    EXPECT_TRUE(lost.empty());
}

TEST(UailLateReplies, AReadIsSentTwiceAtMostAndAWriteOnce)
{
    EchoPeer peer;
    ASSERT_EQ(peer.transport.Start(), 0);
    TInterface_UAIL uail;
    std::vector<int> lost;
    uail.SetLinkLost([&](int r) { lost.push_back(r); });
    uail.Initialise(peer.transport.PortPath(), 115200, 1, 150);
    sim::Faults f;
    f.noReply = -1;
    peer.transport.SetFaults(f);
    struct Row {
        const char* name;
        std::function<int()> command;
        int requests;
    } rows[] = {
        {"identify", [&] { return uail.CommandOnly(0); }, 2},
        {"register read", [&] { return uail.CommandRegister(37, 22); }, 2},
        {"block read", [&] { return uail.BlockRead(45, nullptr, 0, nullptr); }, 2},
        {"register write", [&] { return uail.CommandRegisterInt(38, 20, -1); }, 1},
        {"real write", [&] { return uail.CommandRegisterReal(38, 25, 1.5f); }, 1},
        {"block write", [&] { return uail.BlockWrite(45, nullptr, 0); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared per row, so each command must fire link lost exactly once, with -3.
        lost.clear();
        const int before = peer.transport.RequestCount();
        EXPECT_EQ(row.command(), -3);
        EXPECT_EQ(peer.transport.RequestCount() - before, row.requests);
        EXPECT_EQ(lost, std::vector<int>{-3});
    }
}

TEST(UailLateReplies, TheTimeOutRunsFromTheMomentTheRequestLeft)
{
    EchoPeer peer;
    ASSERT_EQ(peer.transport.Start(), 0);
    TInterface_UAIL uail;
    uail.Initialise(peer.transport.PortPath(), 115200, 1, 150);
    // a reply that came in time is taken, however late this thread looks for it
    sim::Faults f;
    f.delayMs = 100;
    peer.transport.SetFaults(f);
    // The request leaves now, and the reply comes 100 ms later, within the time-out.
    ASSERT_EQ(uail.BeginExchange("1;37;22;"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The reply arrived before the 150 ms deadline, so it is taken even though the wait starts
    // only after 200 ms.
    EXPECT_EQ(uail.EndExchange(), 0);
    EXPECT_STREQ(uail.ReplyData(), "1,37,22,");
    // silence: the wait ends 150 ms after the request left, not 150 ms after the wait began
    f.delayMs = 0;
    f.noReply = 1;
    peer.transport.SetFaults(f);
    ASSERT_EQ(uail.BeginExchange("1;37;22;"), 0);
    // About 30 ms of the time-out remain after this sleep, so the wait must give up with -3 in
    // well under 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(uail.EndExchange(), -3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}
