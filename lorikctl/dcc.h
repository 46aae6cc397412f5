// lorikctl dcc FILE: a digital calibration certificate this program wrote, read back.
#pragma once

#include <QStringList>

/// Prints the certificate's item, dates and points. 0 done; 64 usage; 65 not a certificate this
/// program can read; 66 the file cannot be read.
int DccCommand(const QStringList& args);
