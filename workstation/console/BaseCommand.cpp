#include "BaseCommand.h"

#include "CommandHost.h"
#include "WaitDialog.h"

#include <QDialog>
#include <QThread>
#include <QWidget>

BaseCommand::BaseCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : QObject(parent)
    , parentWidget_(qobject_cast<QWidget *>(parent))
    , host_(dynamic_cast<CommandHost *>(parent))
    , info_(info)
{
}

BaseCommand::~BaseCommand()
{
    // The dialog is a top-level window of its own (no Qt parent): the command owns it.
    delete dialog_.data();
}

void BaseCommand::guarded(const std::function<void()> &body)
{
    runGuarded(body, [this](const std::exception &error) {
        if (host_)
            host_->failWithException(error);
    });
}

void BaseCommand::release()
{
    released_ = true;
    if (busy_ == 0)
        deleteLater();
}

void BaseCommand::showDialog()
{
    if (dialog_ && dialog_->isHidden())
        dialog_->show();
}

void BaseCommand::closeDialog()
{
    if (dialog_)
        dialog_->close();
}

void BaseCommand::runWorker(QThread *thread, const QString &title, const QString &text)
{
    {
        Vorlen::Shared::Gui2::WaitDialog wait(title, text, thread, parentWidget_);
        wait.exec();
    }
    // The wait dialog's loop also ends when the whole program is told to quit (the session
    // ends); the worker then still runs and must finish before its results are read.
    thread->wait();
}

BaseCommand::BusyGuard::BusyGuard(BaseCommand *command)
    : command_(command)
{
    ++command->busy_;
}

BaseCommand::BusyGuard::~BusyGuard()
{
    if (!command_)
        return;
    if (--command_->busy_ == 0 && command_->released_)
        command_->deleteLater();
}
