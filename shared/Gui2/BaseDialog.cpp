#include "BaseDialog.h"

#include "QmlFileError.h"

#include "GuiLibrary.h"
#include "MsgBox.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>

namespace Vorlen::Shared::Gui2 {

BaseDialog::BaseDialog(QWidget *parent)
    : QDialog(nullptr), declarativeView_(new QQuickWidget(this)), placementParent_(parent)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::BaseDialog::BaseDialog";
}

BaseDialog::~BaseDialog() = default;

void BaseDialog::setQML(const QString &path)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::BaseDialog::setQML";
    if (path.isEmpty())
        return;
    if (!QFile::exists(path))
        throw QmlFileError(path);

    declarativeView_->setSource(QUrl::fromLocalFile(path));

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(declarativeView_);
    setLayout(layout);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setSizeGripEnabled(false);
    setWindowIcon(QIcon(QStringLiteral(":/mainicon/titleIcon")));

    initialize();
    applyFixedSize();
}

void BaseDialog::initialize()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::BaseDialog::initialize";
    if (!attachRootObject("rootObject_ is NULL!"))
        return;
    connect(rootObject_, SIGNAL(positionChanged(int,int)), this, SLOT(moveTo(int,int)));
    connect(rootObject_, SIGNAL(closeClicked()), this, SLOT(close()));
}

bool BaseDialog::initializeOkCancel(const QString &title)
{
    BaseDialog::initialize();
    if (!rootObject_)
        return false;
    setCaption(title);
    connect(rootObject_, SIGNAL(okButtonClicked()), this, SLOT(okClicked()));
    connect(rootObject_, SIGNAL(cancelButtonClicked()), this, SLOT(cancelClicked()));
    return true;
}

bool BaseDialog::attachRootObject(const char *nullRootTrace)
{
    declarativeView_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    if (declarativeView_->source().isEmpty())
        return false;
    rootObject_ = declarativeView_->rootObject();
    if (!rootObject_) {
        qCDebug(lcVorlenGui) << nullRootTrace;
        for (const QQmlError &error : declarativeView_->errors())
            qWarning().noquote() << error.toString();
        return false;
    }
    applyFixedSize();
    return true;
}

void BaseDialog::applyFixedSize()
{
    if (!rootObject_)
        return;
    const QVariant width = rootObject_->property("actualWidth");
    if (width.isValid())
        setFixedWidth(width.toInt());
    const QVariant height = rootObject_->property("actualHeight");
    if (height.isValid())
        setFixedHeight(height.toInt());
}

QVariant BaseDialog::rootProperty(const char *name) const
{
    return rootObject_ ? rootObject_->property(name) : QVariant();
}

void BaseDialog::readRootText(const char *name, QString &text) const
{
    wipeText(text);
    text = rootProperty(name).toString();
}

bool BaseDialog::setRootProperty(const char *name, const QVariant &value)
{
    if (!rootObject_ || !rootObject_->property(name).isValid())
        return false;
    return rootObject_->setProperty(name, value);
}

bool BaseDialog::readNewPin(const char *pinName, const char *repeatName, const QString &title,
                            bool &autoPin, QString &pin)
{
    autoPin = rootProperty("isAuto").toBool();
    QString typed = rootProperty(pinName).toString();
    QString repeated = rootProperty(repeatName).toString();
    wipeText(pin);
    if (!autoPin)
        pin = typed;
    const bool matches = autoPin || typed == repeated;
    wipeText(typed);
    wipeText(repeated);
    if (!matches)
        showWarning(this, title, QStringLiteral("Подтверждение PIN-кода не совпадает с PIN-кодом!"));
    return matches;
}

void BaseDialog::setCaption(const QString &text)
{
    setRootProperty("captionText", text);
    setWindowTitle(text);
}

void BaseDialog::moveTo(int dx, int dy)
{
    move(pos() + QPoint(dx, dy));
}

void BaseDialog::showEvent(QShowEvent *event)
{
    // A file may size itself to the texts the program wrote after loading (a message box
    // to its message): take the fixed size again before the window appears.
    applyFixedSize();
    // A parentless dialog would float free of the window it belongs to: centre it over that
    // window the first time and keep it stacked above it, without handing over ownership.
    if (placementParent_) {
        QWidget *top = placementParent_->window();
        if (!placed_ && top->isVisible())
            adjustPosition(top);
        if (windowHandle() && top->windowHandle())
            windowHandle()->setTransientParent(top->windowHandle());
    }
    placed_ = true;
    QDialog::showEvent(event);
}

} // namespace Vorlen::Shared::Gui2
