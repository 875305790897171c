// The user-interface side of one operation on one device: it holds a copy of the device's
// record, owns the dialog that collects the user's input, runs the worker thread behind a
// modal wait dialog and reports the outcome (log, boxes, signals to the main window).
//
// A command is a child of the main window. The main window keeps at most one command per
// operation kind and device, and forgets it when the command emits erase() or the device
// goes; a forgotten command is released (deleted once it is idle).
#pragma once

#include "VorlenDeviceList.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class CommandHost;
class QThread;
class QWidget;

class BaseCommand : public QObject {
    Q_OBJECT
public:
    // The command becomes a child of parent (the main window).
    BaseCommand(const VorlenDeviceList::Info &info, QObject *parent);
    ~BaseCommand() override;

    const VorlenDeviceList::Info &info() const { return info_; }
    QDialog *dialog() const { return dialog_; }

    // The main window dropped this command: it is deleted as soon as it is not executing
    // (at once through deleteLater, or at the end of the running operation).
    void release();

public slots:
    // Shows the dialog (non-modal) when one exists and is hidden.
    virtual void showDialog();
    // Closes the dialog when one exists.
    virtual void closeDialog();

signals:
    // The device's state changed; the receiver re-reads it by serial number.
    void updateDevice(const VorlenDeviceList::Info &info);
    // The operation is over; the main window drops the command from its map.
    void erase(std::uint32_t serialNumber);

protected:
    // Creates dialog_ and connects its accepted() to the command's execute slot. Each
    // concrete command calls it from its own constructor; it may throw std::logic_error
    // when the dialog's QML file is missing.
    virtual void doCreate() = 0;

    // The parent given at construction, as a widget (null if it is not one).
    QWidget *parentWidget() const { return parentWidget_; }
    // The program the command runs in: the parent, when it implements CommandHost.
    CommandHost *host() const { return host_; }

    // Runs a slot's body; an exception it raises ends the program through the host.
    void guarded(const std::function<void()> &body);

    // Runs thread behind a modal wait dialog with the operation's title and waiting text;
    // returns when the thread has finished. The caller owns the thread.
    void runWorker(QThread *thread, const QString &title, const QString &text);

    // Marks the command as executing for the lifetime of the guard, so release() waits.
    class BusyGuard {
    public:
        explicit BusyGuard(BaseCommand *command);
        ~BusyGuard();
        BusyGuard(const BusyGuard &) = delete;
        BusyGuard &operator=(const BusyGuard &) = delete;
    private:
        QPointer<BaseCommand> command_;
    };

    // Log lines of the commands name the device as "[Имя: %1, Серийный номер: %2]".
    QString deviceName() const { return info_.nameText(); }
    QString deviceSerial() const { return info_.serialNumberText(); }

    QPointer<QDialog> dialog_;

private:
    QWidget *parentWidget_ = nullptr;
    CommandHost *host_ = nullptr;
    VorlenDeviceList::Info info_;
    int busy_ = 0;
    bool released_ = false;
};
