/*
 * Finds where the user manual lives for the current program layout, turns a help topic into the
 * page to open in the chosen language with Russian as the fallback, and holds the built-in table
 * from component names to topics. ManualPage searches below the folder that ManualRoot returns.
 */
#include "shell/manual.h"

#include "link/ui/findframe.h"
#include "platform/library.h"

#include <QDir>
#include <QFileInfo>

namespace shell {

QString ManualRoot()
{
    const platform::Layout& layout = platform::CurrentLayout();
    // the data folder is <prefix>/share/lorikws, the package's documentation <prefix>/share/doc/lorikws
    if (layout.installed) return QDir::cleanPath(layout.dataDir + QStringLiteral("/../doc/lorikws/html"));
    return layout.programDir + QStringLiteral("/manual");
}

QString ManualPage(const QString& root, const QString& language, const QString& topic)
{
    // A web address or an absolute path is returned unchanged, without any check that it exists.
    if (topic.contains(QStringLiteral("://")) || QFileInfo(topic).isAbsolute()) return topic;
    // Only the part before '#' is tested as a file, but the whole topic is returned: for
    // "measure.html#measure" in "en", root/en/measure.html is checked and
    // root/en/measure.html#measure returned; if that file is missing, the Russian folder is tried.
    const QString page = topic.section(QLatin1Char('#'), 0, 0);
    for (const QString& lang : {language, QStringLiteral("ru")}) {
        // An empty language goes straight to the Russian folder.
        if (lang.isEmpty()) continue;
        const QString dir = root + QLatin1Char('/') + lang + QLatin1Char('/');
        if (QFileInfo(dir + page).isFile()) return dir + topic;
    }
    return {};
}

const QList<QPair<QString, QString>>& DefaultHelpTopics()
{
    // Built on the first call; each later call returns the same list.
    static const QList<QPair<QString, QString>> topics = {
        {QStringLiteral("FormHelpCalcTCTP"), QStringLiteral("calculator.html#calculator")},
        {QStringLiteral("Form_KT"), QStringLiteral("calibrators.html#calibrators")},
        {QStringLiteral("FormGraphChk"), QStringLiteral("verification.html#verification-chart")},
        {QStringLiteral("Frame_ReportParam1"), QStringLiteral("verification.html#report-parameters")},
        {QStringLiteral("Frame_Chk_result1"), QStringLiteral("results.html#results")},
        {QStringLiteral("Frame_Chk1"), QStringLiteral("verification.html#verification")},
        {QStringLiteral("FrameFindDevice1"), QString::fromLatin1(devlink::TFrameFindDevice::kConnectionHelp)},
        {QStringLiteral("FrameGrad1"), QStringLiteral("calibration.html#calibration")},
        {QStringLiteral("FrameSettingsLorik1"), QStringLiteral("configuration.html#configuration")},
        {QStringLiteral("FrameEmulate1"), QStringLiteral("emulation.html#emulation")},
        {QStringLiteral("FrameMesure1"), QStringLiteral("measure.html#measure")},
        {QStringLiteral("FrameArchive1"), QStringLiteral("archive.html#archive")},
    };
    return topics;
}

} // namespace shell
