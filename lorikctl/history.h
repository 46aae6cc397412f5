// lorikctl history: the instrument register and calibration history from the command line.
#pragma once

#include <QStringList>

/// Runs "history [--db FILE|URI] SUBCOMMAND ..." (the arguments after "history"); the exit status.
int HistoryCommand(const QStringList& args);

/// The usage lines of the command (for lorikctl --help).
extern const char* const kHistoryUsage;
