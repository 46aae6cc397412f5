// Every page of the main window at the smallest window the program allows and at a common laptop
// screen: no input widget is squeezed below the size it needs (a page taller than the window
// scrolls instead), whatever the sensor and step settings add to a page.
#include "tests/support/widgets.h"
#include "measure/ui/stepsframe.h"
#include "platform/messageservice.h"
#include "sensors/ui/sensorframe.h"
#include "tests/shell/shell_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using PageLayout = shelltest::ShellTest<platform::ScopedMessageRecorder>;

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

bool IsInput(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// Parts of other widgets (a tab bar's scroll arrows, a table's corner button, a spin box's own
// line edit) are laid out by their owners.
bool IsPartOfAnother(const QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QScrollBar*>(p))
            return true;
    return false;
}

QString Describe(const QWidget* w)
{
    QString path;
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty()) path.prepend(QLatin1Char('/') + p->objectName());
    return QStringLiteral("%1 (%2) %3x%4, needs %5x%6")
        .arg(path, QString::fromLatin1(w->metaObject()->className()))
        .arg(w->width())
        .arg(w->height())
        .arg(w->minimumSizeHint().width())
        .arg(w->sizeHint().height());
}

// The input widgets showing below `root` that are narrower than their minimum or lower than they
// ask to be (a widget's own maximum caps what it can ask).
QStringList Squeezed(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !IsInput(w) || IsPartOfAnother(w)) continue;
        const int needH = std::min(std::max(w->sizeHint().height(), w->minimumHeight()), w->maximumHeight());
        const int minW = w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
        const int needW = std::min(minW, w->maximumWidth());
        if (w->height() < needH || w->width() < needW) out << Describe(w);
    }
    return out;
}

// Each page in turn, and each page of the tab widgets on it.
QStringList SqueezedOnEveryPage(QTabWidget* pages)
{
    QStringList out;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Settle();
        QWidget* page = pages->widget(i);
        out << Squeezed(page);
        for (QTabWidget* inner : page->findChildren<QTabWidget*>()) {
            const int was = inner->currentIndex();
            for (int j = 0; j < inner->count(); ++j) {
                inner->setCurrentIndex(j);
                Settle();
                if (inner->isVisible()) out << Squeezed(inner->widget(j));
            }
            inner->setCurrentIndex(was);
        }
    }
    out.removeDuplicates();
    return out;
}

struct PageState {
    int sensorKind; ///< the sensor list's index: 0 resistance thermometer, 1 thermocouple, 2 unified
                    ///< signal, 3 HART (when listed)
    bool stdOut;    ///< the sensor behind a transmitter (its scaling fields show)
    int stepMode;   ///< 0 none, 1 "10% диапазона", 2 programmed steps, 3 "25 % диапазона"
};

void Apply(QWidget* window, const PageState& s)
{
    for (sensors::TFrameSensor* f : window->findChildren<sensors::TFrameSensor*>()) {
        QComboBox* kinds = testsupport::Child<QComboBox>(f, "cbType");
        if (s.sensorKind < kinds->count()) kinds->setCurrentIndex(s.sensorKind);
        testsupport::Child<QCheckBox>(f, "cbStdOut")->setChecked(s.stdOut);
    }
    for (measure::TFrame_steps* f : window->findChildren<measure::TFrame_steps*>())
        f->EFixedSteps->setCurrentIndex(s.stepMode);
}

QString Name(const PageState& s)
{
    return QStringLiteral("sensor %1, transmitter %2, steps %3")
        .arg(s.sensorKind)
        .arg(s.stdOut)
        .arg(s.stepMode);
}

} // namespace

TEST_F(PageLayout, NoInputIsSqueezedAtTheSmallestWindowOrOnALaptop)
{
    // every page (the calibration page too) in every sensor kind with and without its transmitter,
    // and in every step mode
    std::vector<PageState> states;
    for (int kind = 0; kind < 4; ++kind)
        for (bool stdOut : {false, true})
            states.push_back({kind, stdOut, 1});
    for (int mode : {0, 2, 3})
        states.push_back({1, true, mode});
    auto w = Start("admin");
    ASSERT_EQ(w->PageNames().size(), 7);
    // in both languages: the English captions are of other lengths
    for (const QString& language : {platform::kRussian, platform::kEnglish}) {
        ASSERT_TRUE(w->SwitchLanguage(language));
        for (const QSize size : {QSize(1024, 539), QSize(1366, 768)}) {
            w->resize(size);
            w->show();
            Settle();
            ASSERT_EQ(w->size(), size);
            for (const PageState& s : states) {
                Apply(w.get(), s);
                const QStringList squeezed = SqueezedOnEveryPage(w->PagesWidget());
                EXPECT_TRUE(squeezed.isEmpty())
                    << language.toStdString() << ", " << size.width() << "x" << size.height() << ", "
                    << Name(s).toStdString() << ":\n  " << squeezed.join(QStringLiteral("\n  ")).toStdString();
            }
        }
    }
}

TEST_F(PageLayout, PagesScrollOnlyWhereTheyDoNotFit)
{
    auto w = Start("admin");
    QTabWidget* pages = w->PagesWidget();
    // the largest state of the emulation page: a thermocouple behind its transmitter, steps of 10 %
    Apply(w.get(), {1, true, 1});
    for (const QSize size : {QSize(1024, 539), QSize(1366, 768), QSize(1920, 1050)}) {
        w->resize(size);
        w->show();
        Settle();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            Settle();
            const QString where = QStringLiteral("%1x%2 %3")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(pages->widget(i)->objectName());
            auto* area = pages->widget(i)->findChild<QScrollArea*>();
            ASSERT_NE(area, nullptr) << where.toStdString();
            QWidget* content = area->widget();
            ASSERT_NE(content, nullptr) << where.toStdString();
            // the page is never given less than it needs, and fills the page where it fits
            const QSize need = content->minimumSizeHint();
            const QSize room = area->maximumViewportSize();
            EXPECT_GE(content->width(), std::min(need.width(), content->maximumWidth()))
                << where.toStdString();
            EXPECT_GE(content->height(), std::min(need.height(), content->maximumHeight()))
                << where.toStdString();
            EXPECT_EQ(area->horizontalScrollBar()->isVisible(), need.width() > room.width())
                << where.toStdString();
            // a laptop screen and a desktop one take every page's width without a scroll bar
            if (size.width() >= 1366) {
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << where.toStdString();
            }
            if (need.height() <= room.height() && need.width() <= room.width()) {
                EXPECT_EQ(content->size(), area->viewport()->size()) << where.toStdString();
            }
        }
    }
}
