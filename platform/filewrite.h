// Files written whole, and one message per file and cause when they cannot be.
//
// Every file the program writes in one piece (settings, projects, the results journal, lists,
// exports) goes through WriteFileAtomically: a new file beside the old one, every write, the sync
// and the close checked, then renamed over it. Whatever fails, the old file stays byte for byte and
// nothing is left behind. A failure is told to the user once per file and cause
// (ReportWriteFailure) until that file is written again or the cause changes.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/// Writes `bytes` to `path` whole. False and `*error` (an errno value) when it cannot; the file at
/// `path` is then as it was and the temporary file is gone. A new file gets mode 0666 less the
/// umask, an existing one keeps its mode.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, int* error = nullptr);

/// Why a file cannot be written in `folder` now (an errno value, 0 when a small file can be): for
/// files that another program writes (the office), which reports no reason of its own.
int WhyNotWritable(const QString& folder);

/// Why a file could not be written, in the user's words ("на диске нет места").
QString FileErrorText(int error);

/// The text of a failed write: `headline` (by default message 1 naming `path`; another headline is
/// followed by the path), then the reason.
QString WriteFailureText(const QString& path, int error, const QString& headline = {});

/// Shows WriteFailureText as an error box, unless the same path failed for the same reason since
/// it was last written. True when shown.
bool ReportWriteFailure(const QString& path, int error, const QString& headline = {});

/// The same for a write the user asked for: shown whatever was shown before.
void ShowWriteFailure(const QString& path, int error, const QString& headline = {});

/// Forgets what was reported for `path` (WriteFileAtomically does it on success).
void ForgetWriteFailure(const QString& path);

} // namespace platform
