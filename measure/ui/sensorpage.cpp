/*
 * Builds the frame shared by the sensor pages, a horizontal layout whose left column starts with
 * the sensor description in the given role. The derived page adds its own controls through
 * PageLayout and LeftColumn. The description receives the host's link when it is built and again
 * on each link change, and list exports go through the library path held in m_sheetout.
 */
#include "measure/ui/sensorpage.h"

#include "link/ui/pagehost.h"
#include "measure/ui/sheetexport.h"
#include "sensors/ui/sensorframe.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace measure {

TSensorPage::TSensorPage(devlink::IPageHost* host, QWidget* parent, const QString& polynomsPath,
                         sensors::Role role)
    : devlink::TDeviceFrame(host, parent), m_sheetout(QString::fromLatin1(kSheetoutLibrary))
{
    m_layout = new QHBoxLayout(this);
    m_left = new QVBoxLayout;
    m_layout->addLayout(m_left, 0);
    FrameSensor1 = new sensors::TFrameSensor(this, polynomsPath);
    FrameSensor1->setObjectName(QStringLiteral("FrameSensor1"));
    FrameSensor1->SetRole(role);
    m_left->addWidget(FrameSensor1);
    if (host) FrameSensor1->SetLink(host->Link());
}

void TSensorPage::SetLinkUp(bool up)
{
    devlink::TDeviceFrame::SetLinkUp(up);
    if (Host()) FrameSensor1->SetLink(Host()->Link());
}

void TSensorPage::NewProject()
{
    FrameSensor1->ClearInputs();
}

void TSensorPage::ExportTable(QAbstractItemView* view, int columns)
{
    // The folder is opened only while a host is present.
    ExportList(view, columns, m_sheetout, [this](const QString& folder) {
        if (Host()) Host()->OpenThroughDesktop(folder);
    });
}

} // namespace measure
