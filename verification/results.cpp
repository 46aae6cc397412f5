/*
 * Keeps the program's single results list and the three operations that change it. Each change
 * that takes effect hands the whole list to the one observer, so anything following the list sees
 * every clear, append and removal.
 */
#include "verification/results.h"

#include <cmath>

namespace verification {
namespace {
// Empty until SetResultsObserver gives one; Changed then calls nothing.
std::function<void(const ResultList&)> g_observer;
void Changed(const ResultList& list)
{
    if (g_observer) g_observer(list);
}
} // namespace

void SetResultsObserver(std::function<void(const ResultList&)> observer)
{
    g_observer = std::move(observer);
}

ErrorUnit KindErrorUnit(int kind)
{
    return kind == 1 ? ErrorUnit::Celsius : ErrorUnit::Percent;
}

ErrorUnit RowErrorUnit(const ResultRow& row)
{
    return IsArchiveRow(row) ? ErrorUnit::Percent : KindErrorUnit(row.kind);
}

const char* ErrorUnitText(ErrorUnit unit)
{
    return unit == ErrorUnit::Celsius ? "°C" : "%";
}

bool EveryRowConforms(const ResultList& list)
{
    if (list.count <= 0) return false;
    // The kMaxRows bound keeps a count above capacity from reading past the rows array.
    for (int i = 0; i < list.count && i < kMaxRows; ++i) {
        const ResultRow& r = list.rows[i];
        if (!r.pass || !std::isfinite(r.error) || !std::isfinite(r.measured) || !std::isfinite(r.reference) ||
            !std::isfinite(r.tolerance))
            return false;
    }
    return true;
}

ResultList& Results()
{
    static ResultList list;
    return list;
}

void ClearRows(ResultList& list)
{
    list.count = 0;
    for (ResultRow& r : list.rows)
        r = ResultRow();
    Changed(list);
}

int AppendRow(ResultList& list, const ResultRow& row)
{
    list.hasData = 1;
    // hasData is set before the capacity check, so a refused append still marks the list; a
    // negative count is refused as well.
    if (list.count >= kMaxRows || list.count < 0) return -1;
    list.rows[list.count] = row;
    ++list.count;
    Changed(list);
    return list.count;
}

int RemoveRow(ResultList& list, int index)
{
    if (index < 0 || index >= list.count) return -1;
    for (int i = index; i + 1 < list.count; ++i)
        list.rows[i] = list.rows[i + 1];
    // The freed last slot is zeroed after the shift. For count 3 and index 0, rows 1 and 2 move to
    // slots 0 and 1, and slot 2 is cleared.
    list.rows[list.count - 1] = ResultRow();
    --list.count;
    Changed(list);
    return list.count;
}

} // namespace verification
