/*
 * Supplies the dialog tests' shared machinery. The dialog folder is set either to the source
 * tree's QML under software rendering, or to a temporary fixture folder that gives way to the
 * source tree again when destroyed. Dialogs are driven through signals invoked on their QML root,
 * and modal loops run with a queued action and a 10-second guard that ends them with -100. Message
 * boxes opened inside such loops are answered by a 10 ms poll that records their text and buttons.
 */
#include "DialogTestSupport.h"

#include "GuiLibrary.h"
#include "MsgBox.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstring>

using namespace Vorlen::Shared::Gui2;

namespace DialogTest {

void useSourceQml()
{
    // Rendering without a GPU, whatever the environment asks for.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // An empty result falls back to the source folder fixed when the tests were built.
    QString source = VorlenTest::sourceDir();
    if (source.isEmpty())
        source = QStringLiteral(VORLEN_DIALOG_TEST_SOURCE_DIR);
    registerGuiLibrary(source + QStringLiteral("/qml/base"));
}

bool emitRoot(BaseDialog &dialog, const char *signal)
{
    // The root check comes first, so a dialog whose file failed to load gives false instead of
    // invoking on null.
    return dialog.rootObject() && QMetaObject::invokeMethod(dialog.rootObject(), signal);
}

bool emitRoot(BaseDialog &dialog, const char *signal, const QString &arg)
{
    return dialog.rootObject() &&
           QMetaObject::invokeMethod(dialog.rootObject(), signal, Q_ARG(QString, arg));
}

int execWith(QDialog &dialog, const std::function<void()> &action)
{
    // A zero timer only fires once exec() below has started its event loop, so the action runs
    // inside the modal loop. The guard is local, so it cannot fire after exec() returns.
    QTimer::singleShot(0, &dialog, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-100); });
    guard.start(10000);
    return dialog.exec();
}

BoxAnswerer::BoxAnswerer(const char *answerSignal) : answer_(answerSignal)
{
    connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::poll);
    timer_.start(10);
}

void BoxAnswerer::poll()
{
    auto *box = qobject_cast<MsgBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    if (++ticks_ > 1000) { // 10 s: the box ignores its signal; end it rather than hang
        box->done(-100);
        return;
    }
    QObject *root = box->rootObject();
    // One entry is added per poll that finds a visible box, so a box that stays open after its
    // answer is recorded again on the next tick.
    texts.append(root ? root->property("messageText").toString() : QString());
    buttons.append(root ? root->property("buttons").toInt() : 0);
    // A missing root, or an answer signal the box lacks, closes the box with -100 so the loop
    // waiting on it can return.
    if (!root || !QMetaObject::invokeMethod(root, answer_.constData()))
        box->done(-100);
    ticks_ = 0;
}

namespace {
// Every item below item in the visual tree (list delegates have no QObject parent there).
void collectItems(QQuickItem *item, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : item->childItems()) {
        out.append(child);
        collectItems(child, out);
    }
}
} // namespace

bool shownAsPlainText(QObject *root, const QString &text)
{
    auto *rootItem = qobject_cast<QQuickItem *>(root);
    if (!rootItem)
        return false;
    QList<QQuickItem *> items;
    collectItems(rootItem, items);
    bool found = false;
    // A matching Text item with a non-plain format ends the search with false at once, e.g. one
    // plain and one rich match give false.
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickText"))
            continue;
        if (item->property("text").toString() != text)
            continue;
        found = true;
        if (item->property("textFormat").toInt() != 0) // Text.PlainText
            return false;
    }
    return found;
}

QmlFixture::QmlFixture()
{
    registerGuiLibrary(dir_.path());
}

QmlFixture::~QmlFixture()
{
    useSourceQml();
}

void QmlFixture::write(const QString &fileName, const QByteArray &content)
{
    QFile file(dir_.path() + QLatin1Char('/') + fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

Vorlen::Shared::Gui2::DeviceView device(std::uint32_t serial, std::uint8_t status, const QByteArray &name)
{
    DeviceView info;
    info.path = "/run/vorlen/devices/test-" + std::to_string(serial);
    info.serialNumber = serial;
    info.status = status;
    info.name.fill(0);
    // The zero fill leaves the bytes after a shorter name zero; a name longer than 64 bytes is cut
    // to 64.
    std::memcpy(info.name.data(), name.constData(), std::min<std::size_t>(name.size(), 64));
    return info;
}

} // namespace DialogTest
