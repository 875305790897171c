/*
 * Device manager window. A VorlenListModel is published to the QML file, and device events from
 * outside add, drop or refresh its rows. The QML root's button signals each carry a row's serial
 * number as text, and matching slots turn them into signals that carry that device's record.
 * initialize() wires those signals only once the QML root exists, and showEvent() then puts
 * keyboard focus on the list.
 */
#include "VorlenAgentDialog.h"

#include "GuiLibrary.h"
#include "TraceLog.h"

#include <QDebug>
#include <QQmlContext>
#include <QQuickWidget>

namespace Vorlen::Shared::Gui2 {

VorlenAgentDialog::VorlenAgentDialog(QWidget *parent)
    : BaseDialog(parent), vorlenListModel_(new VorlenListModel(new VorlenDeviceItem, this))
{
    // This is registered before setQML(), so the name vorlenDeviceModel already exists when the
    // QML file is set.
    declarativeView()->rootContext()->setContextProperty(QStringLiteral("vorlenDeviceModel"),
                                                         vorlenListModel_);
    setQML(qmlFolder() + QStringLiteral("/VorlenAgentDialog.qml"));
}

void VorlenAgentDialog::initialize()
{
    BaseDialog::initialize();
    // Without a root object no QML signal is connected, so the buttons do nothing.
    if (!rootObject_)
        return;
    setCaption(rootProperty("captionText").toString());
    // String-based connections are resolved at run time, so a signal name the QML root lacks only
    // makes this connect fail and is not caught at compile time.
    connect(rootObject_, SIGNAL(selectionRowClicked(int)), this, SLOT(selectionClicked(int)));
    connect(rootObject_, SIGNAL(accessButtonClicked(QString)), this, SLOT(access(QString)));
    connect(rootObject_, SIGNAL(regButtonClicked(QString)), this, SLOT(registration(QString)));
    connect(rootObject_, SIGNAL(cancelRegButtonClicked(QString)), this,
            SLOT(cancelRegistration(QString)));
    connect(rootObject_, SIGNAL(changePinButtonClicked(QString)), this, SLOT(changePin(QString)));
    connect(rootObject_, SIGNAL(unblockButtonClicked(QString)), this, SLOT(unlock(QString)));
}

void VorlenAgentDialog::deviceConnected(const DeviceView &info, bool registered)
{
    Q_ASSERT(vorlenListModel_);
    vorlenListModel_->appendRecord(info, registered);
}

void VorlenAgentDialog::deviceDisconnected(const DeviceView &info)
{
    Q_ASSERT(vorlenListModel_);
    vorlenListModel_->removeRecord(info);
}

void VorlenAgentDialog::deviceUpdated(const DeviceView &info, bool registered)
{
    Q_ASSERT(vorlenListModel_);
    vorlenListModel_->updateRecord(info, registered);
}

void VorlenAgentDialog::access(const QString &id)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::access. id - " << id;
    // An id that is not a number or is not listed yields the invalid DeviceView, and that record
    // is still emitted.
    emit access(vorlenListModel_->infoById(id));
}

void VorlenAgentDialog::registration(const QString &id)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::registration. id - " << id;
    emit registration(vorlenListModel_->infoById(id));
}

void VorlenAgentDialog::cancelRegistration(const QString &id)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::cancelRegistration. id - " << id;
    emit cancelRegistration(vorlenListModel_->infoById(id));
}

void VorlenAgentDialog::changePin(const QString &id)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::changePin. id - " << id;
    emit changePin(vorlenListModel_->infoById(id));
}

void VorlenAgentDialog::unlock(const QString &id)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::unlock. id - " << id;
    emit unlock(vorlenListModel_->infoById(id));
}

void VorlenAgentDialog::selectionClicked(int row)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::selectionClicked. index = " << row;
    // Picking a row only selects it: the list follows the device events alone.
    vorlenListModel_->get(row);
}

void VorlenAgentDialog::showEvent(QShowEvent *event)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenAgentDialog::showEvent";
    activateWindow();
    BaseDialog::showEvent(event);
    // Keyboard focus on the device list, so the manager works without a mouse from the start.
    declarativeView_->setFocus(Qt::ActiveWindowFocusReason);
    // invokeMethod on a name the root does not define fails at run time and leaves focus on the
    // view.
    if (rootObject_)
        QMetaObject::invokeMethod(rootObject_, "focusList");
}

} // namespace Vorlen::Shared::Gui2
