// The program settings file: "Main" (splash delay, project, language file, the language the user
// chose), "Form" (window bounds), "Uncertainty" (how the points' U is worked out), "HelpIDs"
// (context-help topics, maintained by hand), "Conditions" (the normal verification conditions,
// maintained by hand), "Certificate" (the key and certificate that sign the digital calibration
// certificates, maintained by hand) and "History" (the database of the calibration history). Read
// once at the deferred start, written once at close; keys the program does not write are kept.
#pragma once

#include "certificates/beside.h"
#include "history/target.h"
#include "verification/conditions.h"
#include "verification/results.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace shell {

struct ProgramSettings {
    bool exists = false; ///< the file was there when read
    int splashDelay = 2000;
    QString projectName;        ///< empty when no file of that name exists
    QString languageFile;       ///< relative to the program folder; empty when missing
    QString language;           ///< "ru" or "en" as the user chose; empty: the desktop's
    QRect bounds;               ///< main window; null when the file has no "Form" section
    QStringList helpTopicNames; ///< "HelpIDs" keys in file order
    QStringList helpTopicValues;
    verification::ConditionLimits conditions;
    /// "Uncertainty", "Method": 0 the calibrator's documented budgets (also for any other value),
    /// 1 the GUM budget of each point.
    verification::UncertaintyMethod uncertaintyMethod = verification::UncertaintyMethod::Documented;
    certificates::SigningSettings signing; ///< "Certificate": the key that signs certificates
    history::Target history;    ///< "History": the calibration history's database
    QString historyWarning;     ///< a key of "History" that did not read
};

/// The main window's bounds as they may be used on a desk whose free area is `available`: the
/// size between `minimum` and the free area (a stored size that is not positive takes the whole
/// free area), the position moved so that the whole window lies inside it. A free area smaller
/// than `minimum` puts the window at its top-left corner.
QRect FitWindowBounds(const QRect& stored, const QRect& available, const QSize& minimum);

/// Reads `path`. `screen` gives the defaults of width and height (height − 20).
ProgramSettings ReadSettings(const QString& path, const QRect& screen);
/// Writes "Main", "Form", "Uncertainty" and "History" into `path`, keeping every other key. False
/// (and `*error`, an errno value) when writing fails; the old file then stays.
bool WriteSettings(const QString& path, const ProgramSettings& s, int* error = nullptr);

} // namespace shell
