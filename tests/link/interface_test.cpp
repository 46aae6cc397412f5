// The link facade: request texts, conversions, serial number, link loss.
#include "link/interface.h"
#include "simulator/transport.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_peer.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <deque>
#include <mutex>

using namespace devlink;

namespace {

// Every link-lost notification is appended to lost with its result code, so cases can check both
// how often it fired and with what code.
class Peer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(peer.Start(), 0);
        link.Frames().Initialise(peer.Path(), 115200, 1, 150);
        link.Frames().SetLinkLost([this](int r) { lost.push_back(r); });
    }
    void Answer(sim::Reply r) { peer.Push(std::move(r)); }
    std::string Last() { return peer.Last(); }
    testsupport::ScriptedPeer peer;
    // Gives each case direct access to the peer's transport, for injecting faults.
    sim::PtyTransport& transport = peer.Transport();
    TInterface link;
    std::vector<int> lost;
};

} // namespace

// Writes go out as "1;38;<register>;<value>;". Reals carry six decimals. Text is trimmed of spaces
// before conversion. Identify sends "1;0;".
TEST_F(Peer, RequestTextsOfWrites)
{
    EXPECT_EQ(link.WriteRegisterInt(RemoteMode, 1), 0);
    EXPECT_EQ(Last(), "1;38;400;1;");
    EXPECT_EQ(link.WriteRegisterReal(EmulValue, 12.5f), 0);
    EXPECT_EQ(Last(), "1;38;25;12.500000;");
    EXPECT_EQ(link.WriteRegisterFromText(EmulValue, QStringLiteral(" -0.25 ")), 0);
    EXPECT_EQ(Last(), "1;38;25;-0.250000;");
    EXPECT_EQ(link.Identify(), 0);
    EXPECT_EQ(Last(), "1;0;");
    // text that is not a number stops before anything is sent
    const size_t before = peer.Seen().size();
    // A comma decimal and empty text are both refused with kConversionError.
    EXPECT_EQ(link.WriteRegisterFromText(EmulValue, QStringLiteral("12,5")), kConversionError);
    EXPECT_EQ(link.WriteRegisterFromText(EmulValue, QStringLiteral("")), kConversionError);
    // and so does a value that is not finite: "nan" or "inf" never goes on the wire
    EXPECT_EQ(link.WriteRegisterReal(EmulValue, std::numeric_limits<float>::quiet_NaN()), kConversionError);
    EXPECT_EQ(link.WriteRegisterReal(EmulValue, std::numeric_limits<float>::infinity()), kConversionError);
    EXPECT_EQ(link.WriteRegisterFromText(EmulValue, QStringLiteral("inf")), kConversionError);
    // The peer's request count is unchanged, so none of the five refused writes reached it.
    EXPECT_EQ(peer.Seen().size(), before);
    EXPECT_TRUE(lost.empty());
}

// For integer reads, "12.5" stops at the dot and gives 12, while "abc", "NaN" and "" return -2 and
// leave 7. Real reads always return 0: "NaN" and "" give NaN, "abc" leaves 7, "1e3" gives 1000,
// and "12,5" leaves 7 because the comma is never read as a decimal sign.
TEST_F(Peer, RealAndIntegerConversions)
{
    struct Row {
        const char* reply;
        int intResult;
        int intValue;
        bool realNaN;
        float realValue; // expected when not NaN (7 means "left unchanged")
    } rows[] = {
        {"12.5", 0, 12, false, 12.5f}, {"NaN", -2, 7, true, 0},   {"", -2, 7, true, 0},
        {"abc", -2, 7, false, 7},      {"-3", 0, -3, false, -3},  {" 42 ", 0, 42, false, 42},
        {"1e3", 0, 1, false, 1000},    {"12,5", 0, 12, false, 7},
    };
    testsupport::ScopedCommaLocale comma; // replies never follow the user's locale
    for (const Row& r : rows) {
        Answer({r.reply});
        int i = 7;
        EXPECT_EQ(link.ReadRegisterInt(MeasuredValue, &i), r.intResult) << r.reply;
        EXPECT_EQ(i, r.intValue) << r.reply;
        Answer({r.reply});
        float f = 7;
        // A real read returns 0 even when the reply is not a number. Only the stored value
        // differs.
        EXPECT_EQ(link.ReadRegisterReal(MeasuredValue, &f), 0) << r.reply;
        if (r.realNaN) {
            EXPECT_TRUE(std::isnan(f)) << r.reply;
        } else {
            EXPECT_EQ(f, r.realValue) << r.reply;
        }
    }
    EXPECT_TRUE(lost.empty());
}

TEST_F(Peer, SerialNumberKeepsAtMost49Characters)
{
    const std::string longSerial(60, '7');
    Answer({longSerial});
    // The 60-character reply is cut to its first 49 characters.
    EXPECT_EQ(link.ReadDeviceSerialNumber(), 0);
    EXPECT_EQ(std::string(link.DeviceSerialNumber()), std::string(49, '7'));
    // a failed read (no reply to the request nor to its resend) stores "-1"
    sim::Faults f;
    // Both the request and its single resend go unanswered.
    f.noReply = 2;
    transport.SetFaults(f);
    EXPECT_EQ(link.ReadDeviceSerialNumber(), -1);
    EXPECT_STREQ(link.DeviceSerialNumber(), "-1");
    // text reads are bounded by the caller's buffer
    Answer({"ABCDEFGHIJ"});
    char small[5];
    // A 5-byte buffer holds four characters and the terminator.
    EXPECT_EQ(link.ReadRegisterText(SerialNumber, small, sizeof small), 0);
    EXPECT_STREQ(small, "ABCD");
    EXPECT_EQ(link.ReadRegisterText(SerialNumber, static_cast<char*>(nullptr), 5), -1);
}

// A device error is a reply, not silence. ReadRegisterReal returns -1, while LastResult keeps -4
// and DeviceErrorCode keeps 6, and link lost stays quiet.
TEST_F(Peer, DeviceErrorKeepsTheLinkSilenceLosesItOncePerCommand)
{
    Answer({"", 6});
    float v = 1;
    EXPECT_EQ(link.ReadRegisterReal(MeasuredValue, &v), -1);
    EXPECT_EQ(link.LastResult(), -4);
    EXPECT_EQ(link.DeviceErrorCode(), 6);
    EXPECT_TRUE(lost.empty());
    sim::Faults f;
    // With noReply at -1 no request is answered. Link lost then fires once per command, first with
    // -3, and a second command adds a second entry.
    f.noReply = -1;
    transport.SetFaults(f);
    EXPECT_EQ(link.WriteRegisterInt(MeasMode, -1), -3);
    EXPECT_EQ(lost, (std::vector<int>{-3}));
    EXPECT_EQ(link.ReadRegisterInt(RemoteMode, nullptr), -1);
    EXPECT_EQ(lost.size(), 2u);
}

TEST_F(Peer, BlocksThroughTheFacade)
{
    Answer({"FF06"});
    std::uint8_t buf[4];
    int n = 0;
    // The reply holds two bytes, but a count of 1 limits the copy to the first byte.
    EXPECT_EQ(link.ReadBlock(HartChannel, buf, 1, &n), 0); // never more than the buffer holds
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buf[0], 0xFF);
    const std::uint8_t out[] = {0x02, 0x80};
    EXPECT_EQ(link.WriteBlock(HartChannel, out, 2), 0);
    // A block write sends the byte count and then the bytes as hex digits.
    EXPECT_EQ(Last(), "1;43;45;2;0280;");
}
