// The verification results: one measured point per row, in the single list of the program.
#pragma once

#include <cstdint>
#include <functional>

namespace verification {

inline constexpr int kMaxRows = 200;

/// One verified point: the 13 measured fields in this order (the verification page hands it over as
/// a block), then how the point was judged, which stays with it whatever the page is set to later.
struct ResultRow {
    float reference = 0;       ///< reference value in the measured quantity
    float referenceSignal = 0; ///< the reference converted to the device's signal
    float measured = 0;        ///< value indicated by the device under test
    float measuredSignal = 0;  ///< the measured value as signal
    float error = 0;           ///< in the row's ErrorUnit: % of range, or °C for a temperature sensor
    float errorSignal = 0;
    float tolerance = 0; ///< permissible error of the point
    std::int32_t spare1 = 0; ///< the key of the point's kept GUM budget (budget.h); 0 none
    std::int32_t pass = 0; ///< nonzero when the point conforms
    float uncertainty = 0; ///< expanded uncertainty
    std::int32_t method = 0; ///< the UncertaintyMethod `uncertainty` was worked out by
    float rangeLow = 0;
    float rangeHigh = 0;
    std::int32_t kind = -1; ///< the verification kind it was judged under; -1 unknown (an archive record)
    std::int32_t rule = 0;  ///< the DecisionRule it was judged by
    float limit = 0;        ///< what |error| was compared with: the tolerance after the coefficient
    float coverage = 0;     ///< the coverage factor k of `uncertainty`; 0 when U is unknown
};
static_assert(sizeof(ResultRow) == 68);

/// How a row's expanded uncertainty was worked out: the calibrator's documented budgets (k fixed
/// by the documents), or a budget of the point's own terms after the GUM (k from Student's t).
/// Lists stored before there was a choice read as documented.
enum class UncertaintyMethod : std::int32_t { Documented = 0, Gum = 1 };

/// The unit of a row's error, tolerance and limit: a point judged under the temperature sensor kind
/// is in °C, any other in % of the range. A row of unknown kind is an archive record, judged by the
/// calibrator, which keeps its errors and tolerances in % of the range whatever the sensor.
enum class ErrorUnit { Percent, Celsius };
ErrorUnit KindErrorUnit(int kind);
ErrorUnit RowErrorUnit(const ResultRow& row);
/// "%" or "°C" (UTF-8).
const char* ErrorUnitText(ErrorUnit unit);
/// Whether the row came judged from the calibrator's archive (its verdict is the calibrator's, shown
/// whatever the page is set to).
inline bool IsArchiveRow(const ResultRow& row)
{
    return row.kind < 0;
}

struct ResultList {
    std::int32_t hasData = 0; ///< set by every AppendRow; never reset here
    std::int32_t count = 0;
    ResultRow rows[kMaxRows] = {};
};

/// The program's one list.
ResultList& Results();

/// Whether the list has points and every one conforms as it was judged when measured (a row holding
/// a value that is not finite, a damaged record, never does): the device's verdict on its points.
bool EveryRowConforms(const ResultList& list);

/// count := 0 and every slot zeroed (hasData stays).
void ClearRows(ResultList& list);
/// hasData := 1; -1 when the list is full; else the row goes into slot count and the new count is
/// returned.
int AppendRow(ResultList& list, const ResultRow& row);
/// -1 for an index outside 0..count-1; else the rows after it move down, the freed slot is zeroed
/// and the new count is returned.
int RemoveRow(ResultList& list, int index);

/// Called with the list after every change made through ClearRows, AppendRow or RemoveRow (not
/// after a refused append or removal), so that the results page and the crash journal follow it.
/// One observer for the program; an empty function removes it.
void SetResultsObserver(std::function<void(const ResultList&)> observer);

} // namespace verification
