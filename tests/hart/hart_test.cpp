// HART frames, decoding, the tables library, and the search through the virtual calibrator.
#include "fieldlink/fieldlink.h"
#include "hart/hart.h"
#include "hart/search.h"
#include "platform/cp1251.h"
#include "platform/library.h"
#include "tests/support/sim_fixture.h"

#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

using namespace hart;

namespace {

// The tables library path comes from the FIELDLINK_LIBRARY macro; tests that pass another path see
// the library missing.
const QString kFieldlink = QStringLiteral(FIELDLINK_LIBRARY);

// Configure(5, 3) gives the framing ByteForByte expects: five 0xFF before each frame and three
// after.
THart Hart(const QString& library = kFieldlink)
{
    THart h;
    h.Configure(5, 3);
    h.SetTablesLibrary(library);
    return h;
}

// Builds a reply as a device would send it: leadingFF preamble bytes, delimiter 0x06, the address,
// the command, a byte count of data plus the two status bytes, response code rc, a zero second
// status byte, the data, then a check byte. For example, 12 data bytes give a byte count of 14.
std::vector<std::uint8_t> Response(int leadingFF, std::uint8_t command, std::uint8_t rc,
                                   std::vector<std::uint8_t> data, std::uint8_t address = 0x83)
{
    std::vector<std::uint8_t> f(size_t(leadingFF), 0xFF);
    const size_t start = f.size();
    f.insert(f.end(), {0x06, address, command, std::uint8_t(data.size() + 2), rc, 0x00});
    f.insert(f.end(), data.begin(), data.end());
    // The check byte covers only the bytes from the delimiter on, so the preamble length never
    // changes it.
    f.push_back(THart::CheckByte(f.data() + start, int(f.size() - start)));
    return f;
}

// Command 0 data beginning with 254; IdentityRangeAndPv alters its first byte and byte 9 to build
// the reply that must not be decoded.
const std::vector<std::uint8_t> kIdentity = {254, 0x51, 0x02, 5, 5, 1, 1, 8, 0, 0x12, 0x34, 0x56};

// Calls the library's exports directly (it is loaded as the program loads it).
struct Fieldlink {
    platform::SharedLibrary lib;
    // Both pointers start null; TheProgramsTexts asserts they were resolved before calling them.
    decltype(&GetStrByCode) str = nullptr;
    decltype(&GetCodeByStr) code = nullptr;
    Fieldlink()
    {
        lib.Load(kFieldlink);
        str = reinterpret_cast<decltype(str)>(lib.Resolve("GetStrByCode"));
        code = reinterpret_cast<decltype(code)>(lib.Resolve("GetCodeByStr"));
    }
    // The library's texts are CP1251, so Str converts the result to QString and Code converts its
    // UTF-8 argument to CP1251 before the lookup.
    QString Str(int t, int c) { return platform::FromCp1251(std::string_view(str(t, c))); }
    int Code(int t, const char* utf8) { return code(t, platform::Utf8ToCp1251(utf8).c_str()); }
};

} // namespace

TEST(HartFrames, ByteForByte)
{
    const THart h = Hart();
    std::uint8_t buf[64];
    // Command 0 to short address 0 with no data: 0x02, 0x80, command 0, count 0, and check byte
    // 0x82, the XOR of 0x02 and 0x80. Configure adds five 0xFF before and three after.
    const int n = h.BuildShortFrame(buf, sizeof buf, 0, 0, 0, nullptr);
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80,
                                                0x00, 0x00, 0x82, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + n), expected);
    char hex[64];
    devlink::HexEncode(hex, buf, n);
    EXPECT_STREQ(hex, "FFFFFFFFFF0280000082FFFFFF;"); // as the link sends it: "1;43;45;13;...;"
    const std::uint8_t addr[5] = {0x91, 0x02, 0x12, 0x34, 0x56};
    // Five preamble bytes, then 9 frame bytes (delimiter, five address bytes, command, count,
    // check), then three trailing 0xFF: 17 in all. The delimiter sits at index 5 and the check
    // byte at index 13, covering the 8 bytes before it.
    const int m = h.BuildLongFrame(buf, sizeof buf, addr, 1, 0, nullptr);
    EXPECT_EQ(m, 5 + 9 + 3);
    EXPECT_EQ(buf[5], 0x82);
    EXPECT_EQ(buf[13], THart::CheckByte(buf + 5, 8));
    // The short frame needs 13 bytes, so a 12-byte buffer makes the build fail rather than write
    // past it.
    EXPECT_EQ(h.BuildShortFrame(buf, 12, 0, 0, 0, nullptr), -1); // does not fit
}

TEST(HartFrames, ParseAcceptsAndRejects)
{
    ResponseRecord r;
    // The preamble may be absent or long. The default address byte 0x83 gives polling address 3,
    // and dataCount is the 12 bytes of kIdentity.
    for (int ff : {0, 5, 20}) {
        const auto f = Response(ff, 0, 0, kIdentity);
        EXPECT_EQ(THart::ParseResponse(f.data(), int(f.size()), &r), 0) << ff;
        EXPECT_EQ(r.pollingAddress, 3);
        EXPECT_EQ(r.dataCount, 12);
    }
    auto f = Response(2, 0, 0, kIdentity);
    EXPECT_EQ(THart::ParseResponse(f.data(), int(f.size()) - 3, &r), -1); // truncated
    auto bad = f;
    bad.back() ^= 0x01;
    EXPECT_EQ(THart::ParseResponse(bad.data(), int(bad.size()), &r), -1); // check byte
    auto lying = f;
    // With two leading 0xFF, index 5 is the byte count; 200 claims more data than the frame holds.
    lying[5] = 200; // a byte count that runs past the data received
    EXPECT_EQ(THart::ParseResponse(lying.data(), int(lying.size()), &r), -1);
    const std::uint8_t onlyFF[] = {0xFF, 0xFF};
    EXPECT_EQ(THart::ParseResponse(onlyFF, 2, &r), -1);
    EXPECT_EQ(THart::ParseResponse(nullptr, 5, &r), -1);
    // 0x86 announces a long-frame reply whose five-byte address cannot fit in four bytes.
    const std::uint8_t longShort[] = {0x86, 1, 2, 3};
    EXPECT_EQ(THart::ParseResponse(longShort, 4, &r), -1);
}

TEST(HartDecode, IdentityRangeAndPv)
{
    const THart h = Hart();
    DeviceRecord d;
    ResponseRecord r;
    auto f = Response(5, 0, 0, kIdentity);
    ASSERT_EQ(THart::ParseResponse(f.data(), int(f.size()), &r), 0);
    EXPECT_EQ(h.DecodeResponse(r, &d), 0);
    const std::uint8_t expected[5] = {0x91, 0x02, 0x12, 0x34, 0x56};
    EXPECT_EQ(0, memcmp(d.longAddress, expected, 5));
    EXPECT_EQ(d.expandedType, 0x5102);

    // response code 0x40: nothing decoded
    DeviceRecord before = d;
    // A reply code of 0x40 is returned as DecodeResponse's result, and the record is left as it
    // was.
    auto warn = Response(5, 15, 0x40, {0, 0, 32, 0x44, 0x16, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 251, 250, 0});
    ASSERT_EQ(THart::ParseResponse(warn.data(), int(warn.size()), &r), 0);
    EXPECT_EQ(h.DecodeResponse(r, &d), 0x40);
    EXPECT_EQ(d.upperRange, before.upperRange);
    // command 0 whose first data byte is not 254 leaves the record
    auto not254 = kIdentity;
    not254[0] = 253;
    // Byte 9 is changed too, so a decode would have altered longAddress[2]; it still reads 0x12.
    not254[9] = 0x77;
    auto g = Response(5, 0, 0, not254);
    ASSERT_EQ(THart::ParseResponse(g.data(), int(g.size()), &r), 0);
    EXPECT_EQ(h.DecodeResponse(r, &d), 0);
    EXPECT_EQ(d.longAddress[2], 0x12);

    // command 15: upper 600 (0x44160000), lower 0, unit 32 "°C"
    auto range = Response(5, 15, 0, {0, 0, 32, 0x44, 0x16, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 251, 250, 0});
    ASSERT_EQ(THart::ParseResponse(range.data(), int(range.size()), &r), 0);
    EXPECT_EQ(h.DecodeResponse(r, &d), 0);
    EXPECT_EQ(d.upperRange, 600.0f);
    EXPECT_EQ(d.lowerRange, 0.0f);
    EXPECT_EQ(d.unit, QStringLiteral("°C"));
    // command 1: PV 12.5 kPa
    auto pv = Response(5, 1, 0, {12, 0x41, 0x48, 0, 0});
    ASSERT_EQ(THart::ParseResponse(pv.data(), int(pv.size()), &r), 0);
    EXPECT_EQ(h.DecodeResponse(r, &d), 0);
    EXPECT_EQ(d.pv, 12.5f);
    // The unit text comes from table 2 of the tables library, where code 12 reads "кПа", as
    // TheProgramsTexts also checks.
    EXPECT_EQ(d.unit, QStringLiteral("кПа"));
}

TEST(HartDecode, ShortResponsesAreNotDecoded)
{
    // a command 1 reply without its four PV bytes must not leave the previous PV as the reading
    const THart h = Hart();
    DeviceRecord d;
    d.pv = 42.0f;
    d.upperRange = 7.0f;
    ResponseRecord r;
    // Each reply stops before a field its command needs. Command 1 lacks a PV byte, command 15
    // stops inside the upper range, and command 0 has four bytes. All three must return kTooShort
    // and leave the record untouched.
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> rows[] = {
        {1, {12, 0x41, 0x48}}, {15, {0, 0, 32, 0x44, 0x16, 0, 0}}, {0, {254, 0x51, 0x02, 5}}};
    for (const auto& [command, data] : rows) {
        auto f = Response(5, command, 0, data);
        ASSERT_EQ(THart::ParseResponse(f.data(), int(f.size()), &r), 0) << int(command);
        EXPECT_EQ(h.DecodeResponse(r, &d), THart::kTooShort) << int(command);
    }
    EXPECT_EQ(d.pv, 42.0f);
    EXPECT_EQ(d.upperRange, 7.0f);
    EXPECT_EQ(d.expandedType, 0);
}

TEST(HartDecode, MissingTablesLibraryLeavesTextsEmpty)
{
    const THart h = Hart(QStringLiteral("/nonexistent/libfieldlink.so"));
    DeviceRecord d;
    ResponseRecord r;
    auto pv = Response(5, 1, 0, {32, 0x41, 0x48, 0, 0});
    ASSERT_EQ(THart::ParseResponse(pv.data(), int(pv.size()), &r), 0);
    // Without the library the numbers still decode; only the unit text stays empty.
    EXPECT_EQ(h.DecodeResponse(r, &d), 0);
    EXPECT_EQ(d.pv, 12.5f);
    EXPECT_TRUE(d.unit.isEmpty());
}

TEST(Fieldlink, TheProgramsTexts)
{
    Fieldlink f;
    ASSERT_TRUE(f.str && f.code);
    EXPECT_EQ(f.Str(2, 32), QStringLiteral("°C"));
    EXPECT_EQ(f.Str(2, 237), QStringLiteral("МПа"));
    // Codes without an entry, and unknown or negative tables, give an empty text rather than
    // failing.
    EXPECT_EQ(f.Str(2, 143), QString());
    EXPECT_EQ(f.Str(5, 1), QString());
    EXPECT_EQ(f.Str(-1, 0), QString());
    EXPECT_EQ(f.Str(21, 10), QStringLiteral("Reserved"));
    EXPECT_EQ(f.Str(3, 0), QStringLiteral("Линейная"));
    EXPECT_EQ(f.Str(7, 1), QStringLiteral("Write Protected"));
    EXPECT_EQ(f.Str(6, 240), QStringLiteral("Hold Last Output Value"));
    EXPECT_EQ(f.Str(1, 0x2618), QStringLiteral("Rosemount (Emerson)"));
    EXPECT_EQ(f.Str(0, 0xFFFF), QString());
    EXPECT_EQ(f.Code(2, "кПа"), 12);
    EXPECT_EQ(f.Code(2, "МПа"), -1); // above the scan's start code
    EXPECT_EQ(f.Code(3, "Заводская"), 249);
    EXPECT_EQ(f.Code(0, "2001"), -1);
    EXPECT_EQ(f.Code(2, ""), -1);
    // A null string is answered with -1, like an unknown text.
    EXPECT_EQ(f.code(2, nullptr), -1);
    // the model buffer is the library's own and is overwritten by the next call
    const char* a = f.str(0, 0x2601);
    const std::string first = a;
    f.str(0, 0x2618);
    EXPECT_NE(std::string(a), first);
}

namespace {
class HartLoop : public testsupport::SimFixture {
protected:
    // EXPECT_TRUE records a failed scenario load but still returns the world, so the fixture is
    // built either way.
    static sim::World World()
    {
        sim::World w;
        QString error;
        EXPECT_TRUE(
            sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(QStringLiteral("hart")), &w, &error));
        return w;
    }
    HartLoop() : SimFixture(World()) {}
    /// A tick when the timer would give it, except that a search tick comes once a reply can be
    /// there (the scenario's HART delay and a margin) rather than after 2 s.
    static void TickWhenDue(HartSearch& search, const ManualTimer& timer)
    {
        // Sleeps at most 400 ms instead of the full interval, then ticks. This keeps the search
        // test near the speed of a reply.
        QThread::msleep(unsigned(std::min(timer.Interval(), 400)));
        search.Tick();
    }
};
} // namespace

TEST_F(HartLoop, SearchFindsAddress3OnTheFourthTickAndCollectsTheRangeOnLaterTicks)
{
    THart h = Hart();
    DeviceRecord device;
    ManualTimer timer;
    HartSearch search(link, h, device, timer);
    std::vector<int> progress;
    int ticks = 0, found = 0;
    bool range = false;
    QString name;
    search.onProgress = [&](int a) { progress.push_back(a); };
    search.onName = [&](const QString& n) { name = n; };
    search.onFound = [&](bool ok) {
        ++found;
        range = ok;
    };
    ASSERT_EQ(search.Start(), 0);
    EXPECT_EQ(timer.Interval(), kSearchIntervalMs);
    while (timer.IsActive() && !search.AwaitingRange() && ticks < 20) {
        TickWhenDue(search, timer);
        ++ticks;
    }
    // Four ticks cover addresses 0 to 3. The progress calls expected are 1, 2 and 3, with no call
    // for address 0.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(search.Address(), 3);
    EXPECT_EQ(name, QStringLiteral("644TEMPERATURE"));
    // the range request is on the loop: the search goes on, ticking faster, until its reply comes
    ASSERT_TRUE(search.AwaitingRange());
    EXPECT_TRUE(timer.IsActive());
    EXPECT_EQ(timer.Interval(), kRangePollMs);
    EXPECT_EQ(found, 0);
    // A tick straight after the request finds no reply yet; the search must keep waiting without
    // reporting a finding.
    search.Tick(); // at once: not there yet
    EXPECT_TRUE(search.AwaitingRange());
    EXPECT_EQ(found, 0);
    int rangeTicks = 0;
    while (timer.IsActive() && rangeTicks < 20) {
        TickWhenDue(search, timer);
        ++rangeTicks;
    }
    EXPECT_FALSE(search.AwaitingRange());
    EXPECT_LE(rangeTicks, 3);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(range);
    EXPECT_EQ(device.upperRange, 600.0f);
    EXPECT_EQ(device.lowerRange, 0.0f);
    EXPECT_EQ(device.unit, QStringLiteral("°C"));
    // The modem stays switched on after the search; it is switched off only when the PV reader
    // stops.
    EXPECT_EQ(vc.Model().State().hartModem, 1);

    HartPvReader pv(link, h, device, timer);
    ASSERT_EQ(pv.Start(), 0);
    pv.Tick();
    // The first tick only moves to phase 1; the PV is taken on a tick at least kPvIntervalMs
    // later.
    EXPECT_EQ(pv.Phase(), 1);
    QThread::msleep(kPvIntervalMs);
    pv.Tick();
    EXPECT_NEAR(pv.Pv(), 250.0, 1.0);
    pv.Stop();
    // After Stop the reading is NaN, so a stale PV is never shown.
    EXPECT_TRUE(std::isnan(pv.Pv()));
    EXPECT_EQ(vc.Model().State().hartModem, 0);
}

TEST_F(HartLoop, TheRangeReplyHasItsOwnTimeOut)
{
    // ticks coming fast give up when the time-out has passed without the reply; a tick that comes
    // late still takes a reply that is there
    struct Row {
        int timeoutMs;
        int pauseMs; ///< between the range ticks
        bool range;
    } rows[] = {{100, 10, false}, {100, 450, true}};
    for (const Row& row : rows) {
        THart h = Hart();
        DeviceRecord device;
        ManualTimer timer;
        HartSearch search(link, h, device, timer);
        search.SetRangeTimeout(row.timeoutMs);
        int found = 0, ended = 0;
        // range starts true, so the row expecting false shows that onFound really reported false.
        bool range = true;
        search.onFound = [&](bool ok) {
            ++found;
            range = ok;
        };
        search.onEnded = [&] { ++ended; };
        ASSERT_EQ(search.Start(), 0);
        for (int i = 0; i < 20 && timer.IsActive() && !search.AwaitingRange(); ++i)
            TickWhenDue(search, timer);
        ASSERT_TRUE(search.AwaitingRange()) << row.pauseMs;
        const auto asked = std::chrono::steady_clock::now();
        for (int i = 0; i < 100 && timer.IsActive(); ++i) {
            QThread::msleep(unsigned(row.pauseMs));
            search.Tick();
        }
        const auto waited = std::chrono::steady_clock::now() - asked;
        EXPECT_FALSE(timer.IsActive()) << row.pauseMs;
        EXPECT_EQ(found, 1) << row.pauseMs;
        EXPECT_EQ(ended, 1) << row.pauseMs;
        EXPECT_EQ(range, row.range) << row.pauseMs;
        // Each row uses a fresh device record, so a give-up leaves upperRange at 0 and the unit
        // empty.
        EXPECT_EQ(device.upperRange, row.range ? 600.0f : 0.0f) << row.pauseMs;
        EXPECT_EQ(device.unit.isEmpty(), !row.range) << row.pauseMs;
        if (!row.range) {
            EXPECT_GE(waited, std::chrono::milliseconds(row.timeoutMs));
            EXPECT_LT(waited, std::chrono::milliseconds(300)); // gave up before the reply came
        }
    }
}

TEST_F(HartLoop, StoppingWhileTheRangeIsAwaitedEndsWithoutAFinding)
{
    THart h = Hart();
    DeviceRecord device;
    ManualTimer timer;
    HartSearch search(link, h, device, timer);
    int found = 0, ended = 0;
    search.onFound = [&](bool) { ++found; };
    search.onEnded = [&] { ++ended; };
    ASSERT_EQ(search.Start(), 0);
    for (int i = 0; i < 20 && timer.IsActive() && !search.AwaitingRange(); ++i)
        TickWhenDue(search, timer);
    ASSERT_TRUE(search.AwaitingRange());
    search.Stop(); // the stop button
    EXPECT_FALSE(search.AwaitingRange());
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(ended, 1);
    // a new search starts from address 0, not with the old range reply
    ASSERT_EQ(search.Start(), 0);
    EXPECT_FALSE(search.AwaitingRange());
    EXPECT_EQ(search.Address(), 0);
    EXPECT_EQ(found, 0);
}

TEST_F(HartLoop, SearchEndsAfterAddress15WhenNobodyAnswers)
{
    // A world without HART devices, so no address ever answers.
    sim::World w = vc.Model().GetWorld();
    w.hart.clear();
    vc.Model().SetWorld(w);
    THart h = Hart();
    DeviceRecord device;
    ManualTimer timer;
    HartSearch search(link, h, device, timer);
    int ended = 0, ticks = 0;
    search.onEnded = [&] { ++ended; };
    ASSERT_EQ(search.Start(), 0);
    while (timer.IsActive() && ticks < 40) {
        // Ticks without sleeping: with no device there is no reply to wait for.
        search.Tick();
        ++ticks;
    }
    // One tick for each of addresses 0 to 15, after which the timer stops and onEnded is called
    // once.
    EXPECT_EQ(ticks, 16);
    EXPECT_EQ(ended, 1);
}
