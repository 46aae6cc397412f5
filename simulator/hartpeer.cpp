// The HART modem behind block object 45: the transmitter the virtual calibrator answers for.
#include "simulator/model.h"
#include "simulator/physics.h"

#include "link/frame.h"
#include "link/registers.h"
#include "platform/cnumber.h"
#include "polynoms/characteristics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace devlink;

namespace sim {
namespace {

// The float's bits are copied unchanged and written from the most significant byte down. For
// example, 1.0f (bits 0x3F800000) becomes 3F 80 00 00.
void PutFloat(std::vector<std::uint8_t>& out, float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(b >> s));
}

} // namespace

Reply Calibrator::BlockRead(int object)
{
    // Any object other than the HART channel is refused with error 14.
    if (object != HartChannel) return {"", 14};
    // There is no answer yet while no response waits or its delay has not passed; the caller must
    // poll again.
    if (m_hartResponse.empty() || std::chrono::steady_clock::now() < m_hartReadyAt) return {""};
    // The buffer leaves two bytes beyond the hex digits for what HexEncode writes after them; the
    // resize then trims it to the digits.
    std::string hex(m_hartResponse.size() * 2 + 2, '\0');
    HexEncode(hex.data(), m_hartResponse.data(), int(m_hartResponse.size()));
    hex.resize(m_hartResponse.size() * 2); // without the ';'
    // A response is given out once: a second read returns empty until a new request answers.
    m_hartResponse.clear();
    return {hex};
}

Reply Calibrator::BlockWrite(int object, int count, const std::string& hex)
{
    if (object != HartChannel) return {"", 14};
    // The hex must be exactly two digits per byte, and the count at most 300; anything else gets
    // error 2.
    if (count < 0 || size_t(count) * 2 != hex.size() || count > 300) return {"", 2};
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {"", 2};
    std::vector<std::uint8_t> frame(static_cast<size_t>(count));
    HexDecode(frame.data(), hex.c_str(), count);
    // The previous response is cleared even when the new request gets no answer, so a stale reply
    // is never read back.
    m_hartResponse.clear();
    if (m_hartModem) HartRequest(frame);
    return {};
}

void Calibrator::HartRequest(const std::vector<std::uint8_t>& f)
{
    size_t i = 0;
    // Leading 0xFF preamble bytes are skipped. A frame made only of preamble is ignored.
    while (i < f.size() && f[i] == 0xFF)
        ++i;
    if (i >= f.size()) return;
    const size_t delim = i;
    const bool isLong = f[delim] == 0x82;
    if (!isLong && f[delim] != 0x02) return;
    const size_t addrLen = isLong ? 5 : 1;
    // This checks that the address, command and count bytes exist. For example, short frame FF FF
    // 02 80 00 00 cs: delimiter at index 2, command at 4, count 0, so the check byte sits at index
    // 6 and the frame must have 7 bytes.
    if (delim + 1 + addrLen + 2 > f.size()) return;
    const size_t cmdAt = delim + 1 + addrLen;
    const std::uint8_t command = f[cmdAt];
    const size_t count = f[cmdAt + 1];
    const size_t checkAt = cmdAt + 2 + count;
    if (checkAt >= f.size()) return;
    std::uint8_t x = 0;
    // The check is the XOR of every byte from the delimiter up to the data's end.
    for (size_t k = delim; k < checkAt; ++k)
        x ^= f[k];
    if (x != f[checkAt]) return; // a corrupt request gets no answer

    const HartDevice* dev = nullptr;
    // The loop does not stop at a match, so when several devices fit, the last one in m_world.hart
    // answers.
    for (const HartDevice& d : m_world.hart) {
        if (isLong) {
            const std::uint8_t* a = &f[delim + 1];
            // A long address compares only the low six bits of the manufacturer byte, then the
            // device type and the three bytes of the id.
            if ((a[0] & 0x3F) == (d.manufacturer & 0x3F) && a[1] == d.deviceType &&
                a[2] == std::uint8_t(d.deviceId >> 16) && a[3] == std::uint8_t(d.deviceId >> 8) &&
                a[4] == std::uint8_t(d.deviceId))
                dev = &d;
        } else if ((f[delim + 1] & 0x0F) == d.pollingAddress) {
            dev = &d;
        }
    }
    if (!dev) return;

    std::vector<std::uint8_t> data;
    std::uint8_t rc = dev->responseCode;
    const double t = Seconds();
    // A temperature value is taken as it is; a pressure is converted from kPa into the device's
    // unit code.
    const double pv = dev->pv == Quantity::Temperature
                          ? m_world.processTemp.At(t)
                          : KPaToHartUnit(m_world.processPressure.At(t), dev->unitCode);
    switch (command) {
    case 0:
        data = {254,
                dev->manufacturer,
                dev->deviceType,
                5,
                5,
                1,
                1,
                0x08,
                0,
                std::uint8_t(dev->deviceId >> 16),
                std::uint8_t(dev->deviceId >> 8),
                std::uint8_t(dev->deviceId)};
        break;
    case 1:
        data.push_back(dev->unitCode);
        PutFloat(data, float(pv + Noise(m_world.referenceNoise)));
        break;
    case 15:
        data = {0, 0, dev->unitCode};
        PutFloat(data, dev->upper);
        PutFloat(data, dev->lower);
        PutFloat(data, 0.5f);
        data.push_back(251);
        data.push_back(250);
        data.push_back(0);
        break;
    default:
        // Unknown commands still answer, with no data. A device's own nonzero response code is
        // kept and not replaced.
        if (rc == 0) rc = 64; // command not implemented
        break;
    }
    std::vector<std::uint8_t> r = {0xFF, 0xFF};
    const size_t start = r.size();
    // The reply uses the long or short form to match the request and repeats its address bytes as
    // they came.
    r.push_back(isLong ? 0x86 : 0x06);
    for (size_t k = 0; k < addrLen; ++k)
        r.push_back(f[delim + 1 + k]);
    r.push_back(command);
    // The byte count covers the data plus the two status bytes that follow: rc and a second byte
    // that is always 0.
    r.push_back(std::uint8_t(data.size() + 2));
    r.push_back(rc);
    r.push_back(0);
    r.insert(r.end(), data.begin(), data.end());
    std::uint8_t check = 0;
    for (size_t k = start; k < r.size(); ++k)
        check ^= r[k];
    r.push_back(check);
    m_hartResponse = r;
    // The reply becomes readable only after hartDelayMs; until then BlockRead returns empty.
    m_hartReadyAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_world.hartDelayMs);
}

} // namespace sim
