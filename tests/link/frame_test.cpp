/*
 * Checks the frame layer's pure functions with no port involved: the CRC over a frame body,
 * request and reply framing, the byte-at-a-time reply and request parsers, hex encoding of blocks,
 * and the texts for result and device-error codes. Frames built by RequestFrame and ReplyFrame are
 * fed back into the parsers, so a framing change shows up on both the building and the parsing
 * side. Each parser-table row carries its own name, which becomes the generated test's name.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace devlink;

TEST(Crc16, PublishedCheckValueAndWorkedExamples)
{
    // The first value is the check string's CRC. The other bodies reappear as the checksum digits
    // of frames later in the file.
    EXPECT_EQ(Crc16("123456789"), 0x4B37);
    EXPECT_EQ(Crc16("1;37;400;"), 43944);
    EXPECT_EQ(Crc16("1;50;"), 15633);
    EXPECT_EQ(Crc16("1;0;"), 50730);
}

TEST(RequestFrame, ByteForByte)
{
    const std::vector<std::uint8_t> expected = {0xFF, 0x3A, 0x31, 0x3B, 0x33, 0x37, 0x3B, 0x34, 0x30,
                                                0x30, 0x3B, 0x34, 0x33, 0x39, 0x34, 0x34, 0x0D};
    const std::string frame = RequestFrame("1;37;400;");
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.end()), expected);
    // A request frame is 0xFF, ':', the body, the body's CRC in decimal and a CR. Here 50730 is
    // Crc16("1;0;").
    EXPECT_EQ(RequestFrame("1;0;"), std::string("\xFF:1;0;50730\r"));
    std::uint8_t small[8];
    // The frame for "1;37;400;" needs 17 bytes: 1 + 1 + 9 body + 5 CRC digits + 1 CR. An 8-byte
    // buffer cannot hold it, so the build returns -1.
    EXPECT_EQ(BuildRequestFrame("1;37;400;", small, sizeof small), -1);
}

TEST(ReplyFrame, WorkedExamples)
{
    // A reply is 0xFF, '!', "address;data;" and the CRC of that text. Crc16("1;50;") is 15633. The
    // last argument adds the trailing CR.
    EXPECT_EQ(ReplyFrame(1, "50", 0, false), std::string("\xFF!1;50;15633"));
    // A device error replaces the data with '$' and the error number, and that text is included in
    // the CRC.
    EXPECT_EQ(ReplyFrame(1, "", 6, true), "\xFF!1;$6;" + std::to_string(Crc16("1;$6;")) + "\r");
}

// Holds the bytes to feed, whether ParseByte should ever return true, and, only when it does, the
// expected data and device error.
struct ParserCase {
    const char* name;
    std::string bytes;
    bool accepted;
    std::string data;
    int deviceError;
};

class ReplyParserCases : public ::testing::TestWithParam<ParserCase> {};

// Feeding stops at the first accepted byte, so anything after it, such as the CR, never reaches
// the parser.
TEST_P(ReplyParserCases, Parse)
{
    const ParserCase& c = GetParam();
    ReplyParser p;
    p.Reset();
    bool taken = false;
    for (unsigned char b : c.bytes) {
        if (p.ParseByte(b)) {
            taken = true;
            break;
        }
    }
    EXPECT_EQ(taken, c.accepted) << c.name;
    if (c.accepted) {
        EXPECT_EQ(std::string(p.data), c.data) << c.name;
        EXPECT_EQ(p.deviceError, c.deviceError) << c.name;
    }
}

// Builds a CR-terminated reply from address 1 whose data is n '7' digits. It is used to probe the
// parser's length limit.
static std::string Big(size_t n)
{
    const std::string data(n, '7');
    return ReplyFrame(1, data, 0, true);
}

// A second 0xFF drops the partial frame and parsing restarts. A checksum that is off by one is
// never accepted. Noise before the frame is skipped. 1023 data digits still fit, 1500 do not. The
// arbitrary bytes are built with an explicit length because they begin with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyParserCases,
    ::testing::Values(
        ParserCase{"plain", "\xFF!1;50;15633", true, "50", 0},
        ParserCase{"cr_after_checksum", "\xFF!1;50;15633\r", true, "50", 0},
        ParserCase{"second_ff_restarts", "\xFF!1;99\xFF!1;50;15633", true, "50", 0},
        ParserCase{"wrong_checksum", "\xFF!1;50;15634\r", false, "", 0},
        ParserCase{"device_error_6", ReplyFrame(1, "", 6), true, "", 6},
        ParserCase{"text_reply", ReplyFrame(12, "3.70 V"), true, "3.70 V", 0},
        ParserCase{"noise_before_frame", "abc;!1;50;\x01\x02" + ReplyFrame(1, "50"), true, "50", 0},
        ParserCase{"largest_reply_fits", Big(1023), true, std::string(1023, '7'), 0},
        ParserCase{"oversized_reply_rejected", Big(1500), false, "", 0},
        ParserCase{"arbitrary_bytes", std::string("\x00\x10\x3b\x24\x21\x0d\xfe", 7), false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Acceptance comes on the last checksum digit, which sits just before the CR. The address 7 and
// the data length 4 of "12.5" stay readable afterwards.
TEST(ReplyParser, AcceptedAtFirstMatchingDigitWithAddressKept)
{
    ReplyParser p;
    p.Reset();
    const std::string frame = ReplyFrame(7, "12.5", 0, true);
    int acceptedAt = -1;
    for (size_t i = 0; i < frame.size(); ++i)
        if (p.ParseByte(static_cast<unsigned char>(frame[i]))) {
            acceptedAt = int(i);
            break;
        }
    EXPECT_EQ(acceptedAt, int(frame.size()) - 2); // before the CR is read
    EXPECT_EQ(p.address, 7);
    EXPECT_EQ(p.dataLength, 4);
}

TEST(Hex, EncodeDecodeRoundTripAndBounds)
{
    // Six bytes encode as 12 upper-case hex digits plus a closing ';', so HexEncode returns 13.
    const std::uint8_t bytes[] = {0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};
    char text[32];
    EXPECT_EQ(HexEncode(text, bytes, 6), 13);
    EXPECT_STREQ(text, "FF0280000082;");
    std::uint8_t back[6] = {};
    EXPECT_EQ(HexDecode(back, "FF0280000082", 6), 6);
    EXPECT_EQ(0, memcmp(back, bytes, 6));
    // stops at the end of the text, never reads past an odd last digit
    std::uint8_t out[4] = {};
    EXPECT_EQ(HexDecode(out, "ABC", 4), 2);
    EXPECT_EQ(out[0], 0xAB);
    // Empty text decodes no bytes.
    EXPECT_EQ(HexDecode(out, "", 4), 0);
}

// Only the two well-formed frames are taken, and Text() gives their bodies without the checksum.
// The wrong checksum and the frame with no checksum count as the 2 rejections. The junk before the
// first 0xFF is not counted.
TEST(RequestParser, TakesValidFramesAndSkipsBrokenOnes)
{
    RequestParser p;
    const std::string stream = "junk" + RequestFrame("1;37;22;") + "\xFF:1;37;22;12345\r" +
                               "\xFF:no-checksum\r" + RequestFrame("1;43;45;3;FF0280;");
    std::vector<std::string> got;
    for (unsigned char b : stream)
        if (p.ParseByte(b)) got.push_back(p.Text());
    EXPECT_EQ(got, (std::vector<std::string>{"1;37;22;", "1;43;45;3;FF0280;"}));
    EXPECT_EQ(p.Rejected(), 2);
}

// Codes with no entry, negative or positive, map to "undeclared error".
TEST(Texts, ResultsAndDeviceErrors)
{
    EXPECT_STREQ(ResultText(0), "Ok");
    EXPECT_STREQ(ResultText(-3), "Прибор не отвечает");
    EXPECT_STREQ(ResultText(-9), "undeclared error");
    EXPECT_STREQ(DeviceErrorText(6), "Выход параметра за границу диапазона");
    EXPECT_STREQ(DeviceErrorText(19), "функция записи вызвала программное исключение");
    EXPECT_STREQ(DeviceErrorText(20), "undeclared error");
}

// The named results keep the codes the link returns (and lorikctl turns into exit statuses).
TEST(Texts, NamedExchangeResults)
{
    // Ties each Exchange name to its integer code and its text.
    const struct {
        Exchange code;
        int value;
        const char* text;
    } rows[] = {{Exchange::Ok, 0, "Ok"},
                {Exchange::PortNotOpened, -1, "Ошибка открытия порта"},
                {Exchange::RequestNotWritten, -2, "Ошибка посылки команды в порт"},
                {Exchange::NoReply, -3, "Прибор не отвечает"},
                {Exchange::DeviceError, -4, "Ошибка в приборе"}};
    // IsExchange must hold for a row's own code and fail for every other row's code.
    for (const auto& r : rows) {
        EXPECT_TRUE(IsExchange(r.value, r.code)) << r.value;
        EXPECT_STREQ(ResultText(r.value), r.text) << r.value;
        for (const auto& other : rows)
            EXPECT_EQ(IsExchange(r.value, other.code), other.value == r.value)
                << r.value << " " << other.value;
    }
    // -5 lies beyond the named codes and does not match DeviceError's -4.
    EXPECT_FALSE(IsExchange(-5, Exchange::DeviceError));
}
