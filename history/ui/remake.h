// A protocol of a past event made again from its record: the protocol record, the result list
// and the report parameters' texts rebuilt from the instrument and the event as the history keeps
// them. They are copies: the program's own record and list are never touched.
#pragma once

#include "history/recording.h"
#include "history/types.h"
#include "verification/protocoldata.h"
#include "verification/results.h"

#include <memory>

namespace history {

struct RemadeProtocol {
    reports::ProtocolData data;
    verification::ResultList results;
    AmpTexts amp; ///< in placeholder order (longer names first where one contains another)
};

/// The record, list and texts of `event` of `instrument` (at most kMaxRows points).
std::unique_ptr<RemadeProtocol> RemakeProtocol(const Instrument& instrument, const Event& event);

} // namespace history
