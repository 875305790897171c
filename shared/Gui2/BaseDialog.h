// A frameless dialog whose content is a QML file read from disk.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QQuickWidget;

namespace Vorlen::Shared::Gui2 {

// Every dialog of the program derives from BaseDialog. A derived constructor stores its own
// arguments and then calls setQML(qmlFolder() + "/File.qml"), which loads the file and runs
// the virtual initialize(); an override calls the base version first and, when the root
// object exists, writes its root properties and connects the root signals it handles.
//
// Common root contract: optional properties "actualWidth"/"actualHeight" (fixed size) and
// "captionText" (written by setCaption); signals "dragStarted()" (the title area was pressed:
// the window system moves the window and the root's "systemMoving" turns true),
// "positionChanged(int,int)" (drag offsets of the title area, moves the window where the
// window system cannot) and "closeClicked()" (close(), result 0).
class BaseDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog is always a top-level window of its own. parent only places it: the dialog is
    // shown centred over parent's window and stays above it; it does not own the dialog.
    // When that window is hidden (the agent's main window never shows), the dialog opens
    // over the dialog that led to it (the latest one still on screen), else centred on the
    // screen holding the cursor.
    explicit BaseDialog(QWidget *parent = nullptr);
    ~BaseDialog() override;

    // Loads the QML file at path and calls initialize(). An empty path does nothing.
    // Throws std::logic_error carrying the path when no file exists there.
    void setQML(const QString &path);

    // Sets the window title and, when the root object declares it, "captionText".
    void setCaption(const QString &text);

    // The view showing the QML file; its root context takes context properties that must be
    // published before setQML.
    QQuickWidget *declarativeView() const { return declarativeView_; }

    // The QML root object, null when the file failed to load.
    QObject *rootObject() const { return rootObject_; }

public slots:
    // Moves the window by the given offsets from where it is.
    void moveTo(int dx, int dy);
    // Hands a title-bar drag to the window system (the only way on Wayland); where it
    // declines, the drag falls back to moveTo().
    void startDrag();

signals:
    // The window has been where it belongs for a short while after showing, whatever the
    // window manager did with it first, or the user has moved it.
    void placementSettled();

protected:
    virtual void initialize();

    // Finds the root object and applies the fixed size; false when there is no root object.
    // Shared by initialize() and the wait dialog, which connects no root signals.
    bool attachRootObject(const char *nullRootTrace);
    // Fixes the width and height to the root's "actualWidth"/"actualHeight" when present.
    void applyFixedSize();

    // The start of initialize() for a dialog with OK and Cancel buttons: runs the base
    // initialize(), writes the caption and connects the root's "okButtonClicked()" and
    // "cancelButtonClicked()" to the okClicked() and cancelClicked() slots the dialog
    // declares. False when there is no root object.
    bool initializeOkCancel(const QString &title);

    // Reads a root property; an invalid value when the root is absent or lacks it.
    QVariant rootProperty(const char *name) const;
    // Replaces text with the root's text property name, wiping the old text first (it may
    // hold a secret).
    void readRootText(const char *name, QString &text) const;
    // Writes a root property only when the root object declares it, so a misspelt or
    // missing property never turns into a silent dynamic property.
    bool setRootProperty(const char *name, const QVariant &value);

    // Reads a new PIN choice from the root: "isAuto" into autoPin, and the typed PIN (empty
    // with the automatic choice) into pin. False when a typed PIN and its repetition differ;
    // the warning is then shown under title.
    bool readNewPin(const char *pinName, const char *repeatName, const QString &title,
                    bool &autoPin, QString &pin);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QQuickWidget *declarativeView_ = nullptr;
    QObject *rootObject_ = nullptr;

private:
    // The window this dialog opens over, null for the screen.
    QWidget *placementAnchor() const;

    // Where the window belongs now: the place the user gave it, else centred over the
    // anchor's frame as the window system last reported it.
    QPoint wantedPosition() const;
    // A window manager may place a new window by its own rules, and may place the anchor
    // only after this dialog was centred over where the anchor was asked to go. For a short
    // while after showing (the settling), every report of a new place of the window or of
    // its anchor leads to a check that puts the window back where it belongs.
    void startSettling();
    void stopSettling();
    void endSettlingForTheUser();
    void scheduleCheck();
    void checkPlacement();

    QPointer<QWidget> placementParent_;
    QPointer<QWidget> placedOver_;
    QPoint userPosition_;
    QTimer settleTimer_;
    bool settling_ = false;
    bool checkScheduled_ = false;
    int corrections_ = 0;
    bool movedByUser_ = false;
};

} // namespace Vorlen::Shared::Gui2
