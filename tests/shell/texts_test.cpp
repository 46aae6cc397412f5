// The texts the program shows beyond its controls: the lists' column captions and the charts'
// titles in the language file, and window titles exactly as the program sets them.
#include "measure/ui/chartview.h"
#include "measure/reportmodel.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "shell/translation.h"
#include "tests/shell/shell_fixture.h"

#include <QAbstractItemView>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace shell;

namespace {

using Texts = shelltest::ShellTest<platform::ScopedMessageRecorder>;

const QString kTranslate = QStringLiteral("Translate");

// The ids of the texts in `lng` that read `text`.
QStringList IdsOf(const platform::IniFile& lng, const QString& text)
{
    QStringList ids;
    for (const QString& id : lng.Keys(kTranslate))
        if (lng.Value(kTranslate, id) == text) ids << id;
    return ids;
}

QString Caption(QWidget* window, const char* view, int column)
{
    auto* v = window->findChild<QAbstractItemView*>(QString::fromLatin1(view));
    return v ? v->model()->headerData(column, Qt::Horizontal).toString() : QStringLiteral("(no view)");
}

} // namespace

// The measurement chart's title, the emulation chart's series and the report lists' captions
// ("№", "Эмулируемое") are in the generated file, and a file with other texts changes them.
TEST_F(Texts, ListCaptionsAndChartTitlesAreTranslated)
{
    const QString name = QStringLiteral("texts_test.lng");
    const QString path = ProgramDir() + QLatin1Char('/') + name;
    {
        TForm_Main w(StartOptions{});
        platform::IniFile lng;
        TranslateWindow(&w, lng, true);
        const struct {
            const char* text;
            const char* changed;
        } rows[] = {{"График измерения", "Measurement chart"},
                    {"№", "No."},
                    {"№ ", "No."},
                    {"Эмулируемое", "Emulated"},
                    {"Измеренное", "Measured"}};
        for (const auto& r : rows) {
            const QStringList ids = IdsOf(lng, QString::fromUtf8(r.text));
            EXPECT_FALSE(ids.isEmpty()) << r.text;
            for (const QString& id : ids)
                lng.SetValue(kTranslate, id, QString::fromUtf8(r.changed));
        }
        ASSERT_TRUE(lng.Save(path));
    }
    platform::IniFile settings;
    settings.SetValue(QStringLiteral("Main"), QStringLiteral("LanguageFile"), name);
    ASSERT_TRUE(settings.Save(SettingsPath()));
    auto w = Start();
    auto* measurement = w->findChild<measure::TChartView*>(QStringLiteral("MeasurementGraph"));
    auto* emulation = w->findChild<measure::TChartView*>(QStringLiteral("EmulationGraph"));
    ASSERT_NE(measurement, nullptr);
    ASSERT_NE(emulation, nullptr);
    EXPECT_EQ(measurement->Title(), QStringLiteral("Measurement chart"));
    QStringList series;
    for (int i = 0; i < emulation->SeriesCount(); ++i)
        series << emulation->SeriesName(i);
    EXPECT_TRUE(series.contains(QStringLiteral("Emulated"))) << series.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Caption(w.get(), "ListView2", 0), QStringLiteral("No.")); // the emulation log
    EXPECT_EQ(Caption(w.get(), "ListView2", 1), QStringLiteral("Emulated"));
    EXPECT_EQ(Caption(w.get(), "ListView3", 0), QStringLiteral("No.")); // the measurement log
    EXPECT_EQ(Caption(w.get(), "ListView3", 1), QStringLiteral("Measured"));
    QFile::remove(path);
}

// Qt adds an application's display name to its window titles ("АРМ ЛОРИК   — АРМ ЛОРИК"): the
// program sets none, so the display name stays the application's name, whatever that is, and the
// platform window carries the caption alone.
TEST_F(Texts, WindowTitleIsTheCaptionAlone)
{
    const QString before = QCoreApplication::applicationName();
    NameApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("lorikws"));
    QCoreApplication::setApplicationName(QStringLiteral("lorikws-probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("lorikws-probe"));
    QCoreApplication::setApplicationName(QStringLiteral("lorikws"));

    auto w = Start();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("АРМ ЛОРИК"))) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains(QChar(0x2014))) << w->windowTitle().toStdString();
    EXPECT_EQ(w->windowHandle()->title(), w->windowTitle());
    w->CloseSequence();
    QCoreApplication::setApplicationName(before);
}
