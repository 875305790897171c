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
#include <QMoveEvent>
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

// How far (in pixels, along both axes together) the window may be off its wanted place
// before the settling puts it back, and how often it does so for one showing: a window
// manager that keeps overriding the program is not fought without end.
constexpr int kPlacementTolerance = 4;
constexpr int kMaxCorrections = 5;
// How long after the last report of a new place the settling keeps watching.
constexpr int kSettleMs = 400;

// The top-left corner that centres the frameless dialog over anchor's window, or over the
// available area of the screen holding the cursor, kept inside that screen. QDialog's
// adjustPosition would allow for a window frame these dialogs do not have.
QPoint centredPosition(const QWidget &dialog, const QWidget *anchor)
{
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return dialog.pos();
    const QRect available = screen->availableGeometry();
    QRect area = available;
    if (anchor) {
        // Until the window manager has framed a new window, the frame Qt reports can be a
        // placeholder (a 1x1 frame window): then the window itself is the best guess.
        area = anchor->frameGeometry();
        if (!area.contains(anchor->geometry()))
            area = anchor->geometry();
    }
    QPoint topLeft = area.center() - dialog.rect().center();
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - dialog.width() + 1)));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - dialog.height() + 1)));
    return topLeft;
}

} // namespace

BaseDialog::BaseDialog(QWidget *parent)
    : QDialog(nullptr), declarativeView_(new QQuickWidget(this)), placementParent_(parent)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::BaseDialog::BaseDialog";
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        checkPlacement();
        stopSettling();
        emit placementSettled();
    });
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
    endSettlingForTheUser();
    move(pos() + QPoint(dx, dy));
}

void BaseDialog::startDrag()
{
    const bool system = windowHandle() && windowHandle()->startSystemMove();
    if (system) {
        movedByUser_ = true;
        endSettlingForTheUser();
    }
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
    placedOver_ = anchor;
    userPosition_ = pos();
    if (!movedByUser_)
        move(wantedPosition());
    if (windowHandle())
        windowHandle()->setTransientParent(anchor ? anchor->windowHandle() : nullptr);
    QList<QPointer<BaseDialog>> &dialogs = shownDialogs();
    dialogs.removeIf([this](const QPointer<BaseDialog> &dialog) { return !dialog || dialog == this; });
    dialogs.append(this);
    QDialog::showEvent(event);
    startSettling();
}

void BaseDialog::hideEvent(QHideEvent *event)
{
    stopSettling();
    // Keyboard focus goes back to the window this one was opened over, so a user without a
    // mouse carries on there; not every window manager hands it over by itself. The window
    // system may have taken the activation from this window already.
    QDialog::hideEvent(event);
    const QWidget *active = QApplication::activeWindow();
    if ((!active || active == this) && placedOver_ && placedOver_->isVisible())
        placedOver_->activateWindow();
}

QPoint BaseDialog::wantedPosition() const
{
    return movedByUser_ ? userPosition_ : centredPosition(*this, placedOver_);
}

void BaseDialog::startSettling()
{
    stopSettling();
    settling_ = true;
    corrections_ = 0;
    if (placedOver_)
        placedOver_->installEventFilter(this);
    if (windowHandle())
        windowHandle()->installEventFilter(this);
}

void BaseDialog::stopSettling()
{
    if (!settling_)
        return;
    settling_ = false;
    settleTimer_.stop();
    if (placedOver_)
        placedOver_->removeEventFilter(this);
    if (windowHandle())
        windowHandle()->removeEventFilter(this);
}

void BaseDialog::endSettlingForTheUser()
{
    // Where the user puts the window is where it belongs from then on.
    if (!settling_)
        return;
    stopSettling();
    emit placementSettled();
}

void BaseDialog::scheduleCheck()
{
    if (!settling_)
        return;
    // The settling ends a while after the last report, counted from the first time the
    // window is on screen: before that the window manager has not placed it.
    if (windowHandle() && windowHandle()->isExposed())
        settleTimer_.start();
    // One check after the window system's burst of reports, not one per report.
    if (checkScheduled_)
        return;
    checkScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        checkScheduled_ = false;
        checkPlacement();
    });
}

void BaseDialog::checkPlacement()
{
    if (!settling_ || !isVisible() || corrections_ >= kMaxCorrections)
        return;
    const QPoint wanted = wantedPosition();
    if ((pos() - wanted).manhattanLength() <= kPlacementTolerance)
        return;
    ++corrections_;
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::BaseDialog: placed at" << pos() << "by the window system, moved to" << wanted;
    move(wanted);
}

void BaseDialog::moveEvent(QMoveEvent *event)
{
    // The window system's reports (placement, reparenting) and the program's own moves;
    // a check after one of its own finds the window in place and does nothing.
    scheduleCheck();
    QDialog::moveEvent(event);
}

bool BaseDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The anchor reached its final place, or the window was mapped and drawn for the
    // first time: by then the window manager has placed it.
    if ((watched == placedOver_ && event->type() == QEvent::Move)
        || (watched == windowHandle() && event->type() == QEvent::Expose))
        scheduleCheck();
    return QDialog::eventFilter(watched, event);
}

} // namespace Vorlen::Shared::Gui2
