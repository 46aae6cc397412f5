// Register bindings to the program's kinds of screen controls.
#include "link/ui/controls.h"
#include "tests/support/scripted_peer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace devlink;

namespace {

// Each case gets a fresh scripted peer on a pseudo-terminal and a link opened on its path. Read
// queues one reply and reads the Brightness register into the given widget, returning the link's
// result code.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(peer.Start(), 0);
        // The last argument is the reply time-out in milliseconds. The peer answers at once, so
        // 150 ms is only reached when a case expects silence.
        link.Frames().Initialise(peer.Path(), 115200, 1, 150);
    }
    int Read(const char* reply, QWidget* w)
    {
        // The queued reply answers the next request the peer sees, which is the read issued on the
        // following line.
        peer.Push({reply});
        return ReadRegisterToControl(link, Brightness, w);
    }
    std::string Last() { return peer.Last(); }
    testsupport::ScriptedPeer peer;
    TInterface link;
};

} // namespace

// The slider's range is 1..100. "100" equals the maximum and is ignored. "99" is taken. "0" lies
// below the minimum and is also ignored, not clamped to 1, so the value stays 99. Every read still
// returns 0.
TEST_F(Controls, TrackAndProgressBarsTakeOnlyValuesBelowTheirMaximum)
{
    QSlider track;
    track.setRange(1, 100);
    track.setValue(50);
    EXPECT_EQ(Read("100", &track), 0);
    EXPECT_EQ(track.value(), 50);
    EXPECT_EQ(Read("99", &track), 0);
    EXPECT_EQ(track.value(), 99);
    EXPECT_EQ(Read("0", &track), 0);
    EXPECT_EQ(track.value(), 99);
    QProgressBar bar;
    bar.setRange(0, 15);
    EXPECT_EQ(Read("15", &bar), 0);
    // The bar's range is 0..15, so a reply equal to the maximum is not applied. The check only
    // asserts that the value is not 15.
    EXPECT_NE(bar.value(), 15);
    EXPECT_EQ(Read("3", &bar), 0);
    EXPECT_EQ(bar.value(), 3);
}

TEST_F(Controls, CheckBoxIsCheckedUnlessTheReplyIsZero)
{
    QCheckBox box;
    // The box is unchecked before each read, so only the reply can check it. Non-numeric "x"
    // counts as non-zero.
    for (const char* r : {"1", "5", "x"}) {
        box.setChecked(false);
        EXPECT_EQ(Read(r, &box), 0);
        EXPECT_TRUE(box.isChecked()) << r;
    }
    EXPECT_EQ(Read("0", &box), 0);
    EXPECT_FALSE(box.isChecked());
}

TEST_F(Controls, TextsComboAndSpin)
{
    QLabel label;
    QLineEdit edit;
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QSpinBox spin;
    spin.setRange(-100, 100);
    // Labels and line edits take the reply text as it stands, with units and decimals untouched.
    EXPECT_EQ(Read("3.70 V", &label), 0);
    EXPECT_EQ(label.text(), QStringLiteral("3.70 V"));
    EXPECT_EQ(Read("12.5", &edit), 0);
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    // The reply is the item index. With three items, "2" selects the last one.
    EXPECT_EQ(Read("2", &combo), 0);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(Read("3", &combo), 0); // beyond the items: unchanged
    EXPECT_EQ(combo.currentIndex(), 2);
    // The spin box accepts a signed reply. A non-numeric reply leaves the previous value and still
    // returns 0.
    EXPECT_EQ(Read("-7", &spin), 0);
    EXPECT_EQ(spin.value(), -7);
    EXPECT_EQ(Read("zz", &spin), 0);
    EXPECT_EQ(spin.value(), -7);
    EXPECT_EQ(ReadRegisterToControl(link, Brightness, nullptr), kNoControl);
}

// Each write goes out as "1;38;<register>;<value>;". The slider sends its integer value, the
// checked box sends 1, the combo sends its current index, and the line edit sends its text as an
// integer.
TEST_F(Controls, WritesFromControls)
{
    QSlider track;
    track.setRange(1, 100);
    track.setValue(42);
    QCheckBox box;
    box.setChecked(true);
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo.setCurrentIndex(1);
    QLineEdit edit(QStringLiteral("17"));
    QLineEdit bad(QStringLiteral("1.5"));
    QLineEdit real(QStringLiteral("1.5"));
    EXPECT_EQ(WriteRegisterFromControl(link, Brightness, &track), 0);
    EXPECT_EQ(Last(), "1;38;60;42;");
    EXPECT_EQ(WriteRegisterFromControl(link, BuzzerOn, &box), 0);
    EXPECT_EQ(Last(), "1;38;64;1;");
    EXPECT_EQ(WriteRegisterFromControl(link, BacklightOffTime, &combo), 0);
    EXPECT_EQ(Last(), "1;38;61;1;");
    EXPECT_EQ(WriteRegisterFromControl(link, AveragingCount, &edit), 0);
    EXPECT_EQ(Last(), "1;38;66;17;");
    // From here on, nothing may reach the peer. The text "1.5" is refused as an integer, and a
    // plain QWidget is not a supported kind, so the call returns 0 and sends nothing.
    const size_t before = peer.Seen().size();
    EXPECT_EQ(WriteRegisterFromControl(link, AveragingCount, &bad), kConversionError);
    QWidget other;
    EXPECT_EQ(WriteRegisterFromControl(link, AveragingCount, &other), 0);
    EXPECT_EQ(WriteRegisterFromEdit(link, EmulValue, &other), 0);
    EXPECT_EQ(peer.Seen().size(), before);
    // WriteRegisterFromEdit writes the text as a real, with six decimals.
    EXPECT_EQ(WriteRegisterFromEdit(link, EmulValue, &real), 0);
    EXPECT_EQ(Last(), "1;38;25;1.500000;");
}
