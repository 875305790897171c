#include "BaseDialog.h"

#include "QmlFileError.h"

#include "GuiLibrary.h"
#include "MsgBox.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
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

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Shared::Gui2 {

namespace {

// Dialogs in the order they were last shown, for placing a dialog over the one that led to it.
QList<QPointer<BaseDialog>> &shownDialogs()
{
    static QList<QPointer<BaseDialog>> dialogs;
    return dialogs;
}

// Centres the frameless dialog over anchor's window, or over the available area of the
// screen holding the cursor, kept inside that screen. QDialog::adjustPosition would allow
// for a window frame these dialogs do not have.
void centreOver(QWidget &dialog, const QWidget *anchor)
{
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect area = anchor ? anchor->frameGeometry() : available;
    QPoint topLeft = area.center() - dialog.rect().center();
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - dialog.width() + 1)));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - dialog.height() + 1)));
    dialog.move(topLeft);
}

} // namespace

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
    if (rootObject_->metaObject()->indexOfSignal("dragStarted()") >= 0)
        connect(rootObject_, SIGNAL(dragStarted()), this, SLOT(startDrag()));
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
    movedByUser_ = true;
    move(pos() + QPoint(dx, dy));
}

void BaseDialog::startDrag()
{
    const bool system = windowHandle() && windowHandle()->startSystemMove();
    if (system)
        movedByUser_ = true;
    setRootProperty("systemMoving", system);
}

QWidget *BaseDialog::placementAnchor() const
{
    if (placementParent_) {
        QWidget *top = placementParent_->window();
        if (top != this && top->isVisible())
            return top;
    }
    const QList<QPointer<BaseDialog>> &dialogs = shownDialogs();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        if (*it && *it != this && (*it)->isVisible())
            return it->data();
    }
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != this && modal->isVisible() ? modal->window() : nullptr;
}

void BaseDialog::showEvent(QShowEvent *event)
{
    // A file may size itself to the texts the program wrote after loading (a message box
    // to its message): take the fixed size again before the window appears.
    applyFixedSize();
    // A parentless dialog would float free of the window it belongs to: centre it over that
    // window each time it opens (unless the user dragged it) and keep it stacked above it,
    // without handing over ownership. With no such window, centre it on the cursor's screen.
    QWidget *anchor = placementAnchor();
    if (!movedByUser_)
        centreOver(*this, anchor);
    if (windowHandle())
        windowHandle()->setTransientParent(anchor ? anchor->windowHandle() : nullptr);
    QList<QPointer<BaseDialog>> &dialogs = shownDialogs();
    dialogs.removeIf([this](const QPointer<BaseDialog> &dialog) { return !dialog || dialog == this; });
    dialogs.append(this);
    QDialog::showEvent(event);
}

} // namespace Vorlen::Shared::Gui2
