/*
 * Reads and writes the program settings file through platform::IniFile, and fits a stored
 * main-window rectangle into the free area of the desk. ReadSettings turns a missing file into
 * defaults and drops stored names that point to absent files. WriteSettings loads the existing
 * file first and overwrites only its own keys, so the sections kept by hand survive a save.
 * FitWindowBounds fits each axis separately with FitSide.
 */
#include "shell/settings.h"

#include "platform/ini.h"
#include "platform/language.h"
#include "shell/paths.h"

#include <QFileInfo>

#include <algorithm>

namespace shell {

namespace {
const QString kUncertainty = QStringLiteral("Uncertainty");
const QString kMethod = QStringLiteral("Method");

// One side: its length between `minimum` and the free length, its start moved into the free
// stretch [freeStart, freeStart + freeLength).
void FitSide(int* start, int* length, int freeStart, int freeLength, int minimum)
{
    // room is at least `minimum`, so a free stretch narrower than the minimum still gives the
    // window its minimum length. A length of zero or less means the whole room.
    const int room = std::max(freeLength, minimum);
    if (*length <= 0) *length = room;
    *length = std::clamp(*length, minimum, room);
    // 64-bit: a start near the int limits must not overflow on the way
    const long long last =
        static_cast<long long>(freeStart) + freeLength - *length; // the last start that fits
    // Last is checked before freeStart, so freeStart wins when both apply. Example: free 0..1920,
    // minimum 400, stored start 1900 and length 800 give last = 1120, so the start becomes 1120.
    // With a free length of 300 the length becomes 400 and last = -100, so the start becomes 0.
    long long s = *start;
    if (s > last) s = last;
    if (s < freeStart) s = freeStart;
    *start = int(s);
}
} // namespace

QRect FitWindowBounds(const QRect& stored, const QRect& available, const QSize& minimum)
{
    int x = stored.x(), y = stored.y(), w = stored.width(), h = stored.height();
    // A minimum below 1 is raised to 1, so neither side can be fitted to a zero length.
    FitSide(&x, &w, available.x(), available.width(), std::max(minimum.width(), 1));
    FitSide(&y, &h, available.y(), available.height(), std::max(minimum.height(), 1));
    return QRect(x, y, w, h);
}

ProgramSettings ReadSettings(const QString& path, const QRect& screen)
{
    ProgramSettings s;
    // With no file, only the history target is worked out, from an empty INI; every other field
    // keeps its default and `exists` stays false.
    if (!QFileInfo::exists(path)) {
        s.history = history::ReadTarget(platform::IniFile(), DataDir());
        return s;
    }
    platform::IniFile ini;
    ini.Load(path);
    s.history = history::ReadTarget(ini, DataDir(), &s.historyWarning);
    s.exists = true;
    const QString main = QStringLiteral("Main"), form = QStringLiteral("Form");
    s.splashDelay = ini.IntValue(main, QStringLiteral("Splash_screen_Delay"), 2000);
    s.projectName = ini.Value(main, QStringLiteral("ProjectName"));
    // A stored project name is kept only while ProjectPath finds a file for it, so a deleted
    // project is not reopened.
    if (!s.projectName.isEmpty() && !QFileInfo::exists(ProjectPath(s.projectName))) s.projectName.clear();
    s.languageFile = ini.Value(main, QStringLiteral("LanguageFile"));
    if (!s.languageFile.isEmpty() && !QFileInfo::exists(LanguageFilePath(s.languageFile)))
        s.languageFile.clear();
    s.language = ini.Value(main, QStringLiteral("Language"));
    // Any value other than the two known codes reads as no choice, which lets the desktop's
    // language decide.
    if (s.language != platform::kRussian && s.language != platform::kEnglish) s.language.clear();
    // The defaults fill in each missing key on its own, so a file with only "Left" still gets the
    // screen's width and its height minus 20.
    s.bounds =
        QRect(ini.IntValue(form, QStringLiteral("Left"), 0), ini.IntValue(form, QStringLiteral("Top"), 0),
              ini.IntValue(form, QStringLiteral("Width"), screen.width()),
              ini.IntValue(form, QStringLiteral("Height"), screen.height() - 20));
    // Names and values go into two parallel lists in key order, so index i of one matches index i
    // of the other.
    for (const QString& k : ini.Keys(QStringLiteral("HelpIDs"))) {
        s.helpTopicNames << k;
        s.helpTopicValues << ini.Value(QStringLiteral("HelpIDs"), k);
    }
    s.conditions = verification::ReadConditionLimits(ini);
    // Only the value 1 selects the GUM budget; 0, a missing key and any other number all mean the
    // documented budgets.
    s.uncertaintyMethod = ini.IntValue(kUncertainty, kMethod, 0) == 1
                              ? verification::UncertaintyMethod::Gum
                              : verification::UncertaintyMethod::Documented;
    // The signing settings are given the folder that holds the settings file.
    s.signing = certificates::ReadSigningSettings(ini, QFileInfo(path).absolutePath());
    return s;
}

bool WriteSettings(const QString& path, const ProgramSettings& s, int* error)
{
    platform::IniFile ini;
    // The existing file is loaded first so that the keys this function does not write stay as they
    // were.
    ini.Load(path);
    const QString main = QStringLiteral("Main"), form = QStringLiteral("Form");
    ini.SetInt(main, QStringLiteral("Splash_screen_Delay"), s.splashDelay);
    ini.SetValue(main, QStringLiteral("ProjectName"), s.projectName);
    // An empty language is not written, so a choice stored earlier survives a session in which
    // none was made.
    if (!s.language.isEmpty()) ini.SetValue(main, QStringLiteral("Language"), s.language);
    ini.SetInt(form, QStringLiteral("Left"), s.bounds.left());
    ini.SetInt(form, QStringLiteral("Top"), s.bounds.top());
    ini.SetInt(form, QStringLiteral("Width"), s.bounds.width());
    ini.SetInt(form, QStringLiteral("Height"), s.bounds.height());
    ini.SetInt(kUncertainty, kMethod, static_cast<int>(s.uncertaintyMethod));
    history::WriteTarget(ini, s.history, DataDir());
    return ini.Save(path, error);
}

} // namespace shell
