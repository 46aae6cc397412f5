/*
 * Builds step lists that go out to an end value and come back, and walks through one with
 * StepProgram. StepProgram hands each step's text and number to onValue. In countdown mode it
 * moves to the next step every m_interval timer ticks, and reports the remaining ticks through
 * onShow and onCountdown. The host may stop the program from inside these callbacks, so Start
 * checks m_running again after Send.
 */
#include "measure/stepprogram.h"

#include "base/numbers.h"

#include <limits>

namespace measure {

QStringList RampSteps(const QString& start, const QString& end, int divisions)
{
    const float s = sensors::ReadNumberOr0(start);
    const float e = sensors::ReadNumberOr0(end);
    // The value is computed in double and then narrowed. For example, start "0", end "10" and
    // divisions 2 give 0, 5, 10, 5. With divisions of 1 or less the list is just {start, end}.
    auto inner = [&](int q) {
        const float x =
            static_cast<float>(static_cast<double>(s) + q * (static_cast<double>(e) - s) / divisions);
        return sensors::CompactText(x);
    };
    QStringList steps{start};
    for (int q = 1; q < divisions; ++q)
        steps << inner(q);
    steps << end;
    for (int q = divisions - 1; q >= 1; --q)
        steps << inner(q);
    return steps;
}

QStringList ProgrammedSteps(const QStringList& values)
{
    QStringList steps = values;
    // For example, {a, b, c, d} gives a, b, c, d, c, b. Two values or fewer are returned
    // unchanged.
    if (values.size() > 2)
        for (qsizetype i = values.size() - 2; i >= 1; --i)
            steps << values[i];
    return steps;
}

void StepProgram::Start(const QStringList& steps, int interval, bool countdown)
{
    // Start is ignored while the program runs, so a new list needs Stop first.
    if (m_running) return;
    m_steps = steps;
    m_current = 0;
    m_interval = interval > 0 ? interval : 1;
    m_remaining = m_interval;
    m_paused = false;
    m_running = true;
    // An empty list turns the countdown off.
    m_countdown = countdown && !m_steps.isEmpty();
    Send();
    if (m_running && m_countdown) // the host may have stopped inside Send
        m_timer.Start(kStepTickMs);
}

void StepProgram::Stop()
{
    m_timer.Stop();
    m_running = false;
    m_paused = false;
}

void StepProgram::Next()
{
    if (!m_running || m_steps.isEmpty()) return;
    // After the last step the index wraps to the first, so the mirrored list repeats endlessly.
    m_current = (m_current + 1) % m_steps.size();
    if (m_countdown) {
        m_remaining = m_interval;
        if (onShow) onShow(m_remaining);
    }
    Send();
}

void StepProgram::Tick()
{
    if (!m_running || !m_countdown || m_paused) return;
    --m_remaining;
    const int result = m_remaining > 0 ? m_remaining : 0;
    // With an interval of 3, the first two ticks report 2 and 1 through onCountdown. The third
    // tick resets the count to 3 and calls Next.
    if (result == 0) m_remaining = m_interval;
    if (onShow) onShow(m_remaining);
    if (result == 0)
        Next();
    else if (onCountdown)
        onCountdown(result);
}

void StepProgram::SetPaused(bool paused)
{
    // This does nothing unless a countdown is running and the paused state actually changes.
    if (!m_running || !m_countdown || paused == m_paused) return;
    m_paused = paused;
    if (paused)
        m_timer.Stop();
    else
        m_timer.Start(kStepTickMs);
}

float StepProgram::CurrentValue() const
{
    float v = 0.0f;
    // NaN is returned when the index is out of range or ReadNumber rejects the text.
    if (m_current >= m_steps.size() || sensors::ReadNumber(m_steps[m_current], &v) != 0)
        return std::numeric_limits<float>::quiet_NaN();
    return v;
}

void StepProgram::Send()
{
    if (m_steps.isEmpty() || !onValue) return;
    const QString text = m_steps[m_current];
    // The number comes from ReadNumberOr0, unlike CurrentValue, which gives NaN for text it cannot
    // read.
    onValue(text, sensors::ReadNumberOr0(text));
}

} // namespace measure
