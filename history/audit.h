// The audit chain: each audit row holds the previous row's hash and its own,
// SHA-256 over prevHash and the row's fields in a fixed canonical text, so editing, deleting or
// inserting any row breaks a link. The stored rows (instruments, events with their points,
// equipment) are written into the audit as canonical texts too, so a row changed behind the
// program's back no longer matches its last audit text.
#pragma once

#include "history/types.h"

#include <QString>

namespace history {

/// 64 zeros: the previous hash of the first row.
QString GenesisHash();
/// The hash of an audit row (its `hash` field is not read).
QString AuditHash(const AuditEntry& entry);
/// Canonical texts (UTF-8 JSON with sorted keys and numbers printed with '.' and 17 significant
/// digits) of what the audit keeps about each stored row; ids included.
QString CanonicalText(const Instrument& instrument);
QString CanonicalText(const Event& event);
QString CanonicalText(const EquipmentItem& item);

} // namespace history
