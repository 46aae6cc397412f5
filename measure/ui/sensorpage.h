// What the Measurement and Emulation pages have in common: a sensor description on the left over
// the page's own controls, its channel following the link, and the page's list exported to a
// spreadsheet with the folder it went to opened through the desktop.
#pragma once

#include "link/ui/deviceframe.h"
#include "sensors/sensorsetup.h"

#include <QString>

class QAbstractItemView;
class QHBoxLayout;
class QVBoxLayout;

namespace sensors {
class TFrameSensor;
}

namespace measure {

class TSensorPage : public devlink::TDeviceFrame {
    Q_OBJECT
public:
    /// The link follows into the sensor description's channel.
    void SetLinkUp(bool up) override;
    /// Clears the sensor description's inputs.
    void NewProject() override;

    /// The table export library (tests point it to a stand-in).
    void SetSheetoutLibrary(const QString& path) { m_sheetout = path; }

    sensors::TFrameSensor* FrameSensor1;

protected:
    /// The page's layout: the sensor description in the role given heads the left column.
    TSensorPage(devlink::IPageHost* host, QWidget* parent, const QString& polynomsPath, sensors::Role role);

    QHBoxLayout* PageLayout() const { return m_layout; }
    QVBoxLayout* LeftColumn() const { return m_left; }
    /// The first `columns` columns of the list to a new spreadsheet.
    void ExportTable(QAbstractItemView* view, int columns);

private:
    QHBoxLayout* m_layout;
    QVBoxLayout* m_left;
    QString m_sheetout;
};

} // namespace measure
