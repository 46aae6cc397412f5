/*
 * Implements the calibrator's byte-level framing: the CRC-16, building request and reply frames,
 * parsing replies and requests one byte at a time, hex coding of block data, and the texts of
 * result and error codes. Crc16Step is the shared core. Crc16 runs it over whole buffers for
 * building and checking frames. ReplyParser runs it one byte at a time as a reply arrives, so the
 * checksum digits can be compared the moment they come in. ReplyFrame and RequestParser are the
 * calibrator-side counterparts of the parser and the request builder, and each hashes the same
 * span as its partner.
 */
#include "link/frame.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace devlink {

// Reflected step: the byte is XORed into the low bits, then for each of eight shifts 0xA001 is
// XORed in when the bit shifted out was 1.
std::uint16_t Crc16Step(std::uint16_t crc, std::uint8_t byte)
{
    crc ^= byte;
    for (int i = 0; i < 8; ++i) {
        const bool lsb = crc & 1u;
        crc >>= 1;
        if (lsb) crc ^= 0xA001;
    }
    return crc;
}

// Passing an earlier result as `crc` continues a checksum over data that arrives in pieces.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc)
{
    for (std::size_t i = 0; i < length; ++i) crc = Crc16Step(crc, data[i]);
    return crc;
}

int BuildRequestFrame(std::string_view text, std::uint8_t* out, int capacity)
{
    char digits[8];
    // The CRC is written as unsigned decimal with 1 to 5 digits, which fits `digits`. For
    // "1;37;400;" (9 characters) with a 5-digit CRC, total is 2 + 9 + 5 + 1 = 17.
    const int nd = std::snprintf(digits, sizeof digits, "%u", unsigned(Crc16(text)));
    const int total = 2 + int(text.size()) + nd + 1;
    // Nothing is written to `out` when it is null or too small.
    if (!out || total > capacity) return -1;
    out[0] = 0xFF;
    out[1] = ':';
    std::memcpy(out + 2, text.data(), text.size());
    std::memcpy(out + 2 + text.size(), digits, size_t(nd));
    out[total - 1] = 0x0D;
    return total;
}

std::string RequestFrame(std::string_view text)
{
    // The 16 spare bytes cover the head, at most 5 digits and the CR, so the build cannot fail
    // here; the resize then trims the string to the real frame length.
    std::string out(text.size() + 16, '\0');
    const int n = BuildRequestFrame(text, reinterpret_cast<std::uint8_t*>(out.data()), int(out.size()));
    out.resize(size_t(n));
    return out;
}

std::string ReplyFrame(int address, std::string_view data, int deviceError, bool withCr)
{
    std::string body = std::to_string(address) + ';' + std::string(data);
    // A zero or negative deviceError leaves out the '$' part, which gives a normal data reply.
    if (deviceError > 0) body += '$' + std::to_string(deviceError);
    body += ';';
    // The checksum covers the body from the first address digit through the final ';', the same
    // bytes ReplyParser hashes after '!'.
    std::string out = "\xFF!" + body + std::to_string(Crc16(body));
    if (withCr) out += '\r';
    return out;
}

void ReplyParser::Reset()
{
    state = WaitStart;
    address = 0;
    deviceError = 0;
    received = 0;
    computed = 0xFFFF;
    writePos = 0;
    data[0] = '\0';
    dataLength = 0;
    overflow = false;
}

bool ReplyParser::ParseByte(std::uint8_t b)
{
    // 0xFF restarts the parser in any state, even in the middle of the checksum digits.
    if (b == 0xFF) {
        Reset();
        return false;
    }
    switch (state) {
    case WaitStart:
        if (b == kStart) state = Address;
        return false;
    case Address:
        if (b == kSeparator) state = Data;
        else address = std::uint8_t(address * 10 + (b - '0'));
        computed = Crc16Step(computed, b);
        return false;
    case Data:
        if (b == '$') {
            state = ErrorCode;
        } else if (b == kSeparator) {
            data[writePos] = '\0';
            state = Checksum;
        } else if (writePos < kBufferSize - 1) {
            data[writePos++] = char(b);
            ++dataLength;
        } else {
            overflow = true; // never store past the buffer; such a reply is not taken
        }
        computed = Crc16Step(computed, b);
        return false;
    case ErrorCode:
        if (b == kSeparator) state = Checksum;
        else deviceError = std::uint8_t(deviceError * 10 + (b - '0'));
        computed = Crc16Step(computed, b);
        return false;
    case Checksum:
        // The digits are compared after every byte, so the reply is taken as soon as they equal
        // the running CRC and the trailing CR is not needed. For a computed CRC of 417, the digits
        // '4', '1', '7' give 4, 41, 417, and the match comes on the third digit.
        if (b != 0x0D) received = std::uint16_t(received * 10 + (b - '0'));
        if (received == computed) {
            state = WaitStart;
            return !overflow;
        }
        return false;
    default:
        state = WaitStart;
        computed = Crc16Step(computed, b);
        return false;
    }
}

// Each byte becomes two upper-case digits, high nibble first. For example, {0x1A, 0x05} gives
// "1A05;" and returns 5.
int HexEncode(char* dest, const std::uint8_t* bytes, int count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int n = 0;
    for (int i = 0; i < count; ++i) {
        dest[n++] = kDigits[bytes[i] >> 4];
        dest[n++] = kDigits[bytes[i] & 0x0F];
    }
    dest[n++] = ';';
    dest[n] = '\0';
    return n;
}

namespace {
// A character that is not a hex digit counts as 0 rather than stopping the decode.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}
} // namespace

// A lone final digit becomes the high nibble of a last byte. For example, "1A7" with 2 pairs gives
// {0x1A, 0x70} and returns 2.
int HexDecode(std::uint8_t* dest, const char* hex, int pairs)
{
    int n = 0;
    for (; n < pairs; ++n) {
        const char hi = hex[2 * n];
        if (hi == '\0') break;
        const char lo = hex[2 * n + 1];
        dest[n] = std::uint8_t(HexValue(hi) * 16 + (lo == '\0' ? 0 : HexValue(lo)));
        if (lo == '\0') {
            ++n;
            break;
        }
    }
    return n;
}

bool RequestParser::ParseByte(std::uint8_t b)
{
    // A body longer than this is counted as rejected, and the parser stays idle until the next
    // 0xFF.
    constexpr std::size_t kMaxBody = 4 * kBufferSize;
    if (b == 0xFF) {
        m_state = State::Colon;
        m_body.clear();
        return false;
    }
    switch (m_state) {
    case State::Idle:
        return false;
    case State::Colon:
        // Any byte other than ':' after 0xFF drops the frame without counting it.
        m_state = b == ':' ? State::Body : State::Idle;
        return false;
    case State::Body:
        if (b != 0x0D) {
            if (m_body.size() >= kMaxBody) {
                ++m_rejected;
                m_state = State::Idle;
            } else {
                m_body.push_back(char(b));
            }
            return false;
        }
        m_state = State::Idle;
        {
            // The last ';' splits the request text from its checksum, which must be 1 to 5 decimal
            // digits.
            const std::size_t cut = m_body.rfind(';');
            if (cut == std::string::npos || cut + 1 == m_body.size() || m_body.size() - cut - 1 > 5) {
                ++m_rejected;
                return false;
            }
            unsigned long crc = 0;
            for (std::size_t i = cut + 1; i < m_body.size(); ++i) {
                const char c = m_body[i];
                if (c < '0' || c > '9') {
                    ++m_rejected;
                    return false;
                }
                crc = crc * 10 + unsigned(c - '0');
            }
            // The text keeps its final ';', as BuildRequestFrame hashed it. For example,
            // "1;37;400;12345" is cut at index 8, which gives "1;37;400;".
            const std::string_view text(m_body.data(), cut + 1);
            if (crc != Crc16(text)) {
                ++m_rejected;
                return false;
            }
            // Only a valid frame replaces the text; after a rejected frame, Text() still returns
            // the last good request.
            m_text.assign(text);
            return true;
        }
    }
    return false;
}

const char* ResultText(int result)
{
    switch (static_cast<Exchange>(result)) {
    case Exchange::Ok:
        return "Ok";
    case Exchange::PortNotOpened:
        return "Ошибка открытия порта";
    case Exchange::RequestNotWritten:
        return "Ошибка посылки команды в порт";
    case Exchange::NoReply:
        return "Прибор не отвечает";
    case Exchange::DeviceError:
        return "Ошибка в приборе";
    }
    // Codes outside the enumeration fall through the switch to this text.
    return "undeclared error";
}

const char* DeviceErrorText(int code)
{
    static constexpr const char* kTexts[] = {
        "Нет ошибок",
        "Неизвестная команда",
        "Неверный формат команды",
        "Параметр не найден",
        "Нарушение прав доступа",
        "Ошибка чтения",
        "Выход параметра за границу диапазона",
        "Файл не найден",
        "Нехватает памяти",
        "Недопустимый идентификатор файла ",
        "Отсутствует место на физическом носителе",
        "Внутренняя ошибка прибора",
        "Ошибочный аргумент",
        "reserv 13",
        "объект не существует",
        "операция не выполнена",
        "нет функция записи",
        "нет функция чтения",
        "функция чтения вызвала программное исключение",
        "функция записи вызвала программное исключение",
    };
    // The code indexes the table directly, so only 0 to 19 have texts.
    if (code < 0 || code >= int(std::size(kTexts))) return "undeclared error";
    return kTexts[code];
}

} // namespace devlink
