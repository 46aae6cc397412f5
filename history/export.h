// The history as text: CSV of an instrument's points or of a list of instruments (UTF-8, ',' between
// fields, '.' in numbers whatever the locale, texts quoted when they hold ',', '"' or a line break),
// and the event times as the workstation that recorded them saw them.
#pragma once

#include "history/store.h"
#include "history/types.h"

#include <QString>

#include <vector>

namespace history {

/// "2026-12-01 12:00 +03:00": the event's time at its own offset.
QString EventTimeText(const Event& event);

/// One line per point of each event: event, date, stage, kind, protocol, verdict, then the point.
QString EventsCsv(const Instrument& instrument, const std::vector<Event>& events);

/// One line per instrument: the register fields, last date, verdict, next due date, events.
QString InstrumentsCsv(const std::vector<InstrumentSummary>& list);

} // namespace history
