// vorlen-demo-screenshot: saves a picture of the whole X screen (the display of $DISPLAY) to
// the PNG file given, for the demonstration's record of what appeared.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlen-demo-screenshot FILE.png\n");
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "vorlen-demo-screenshot: cannot grab the screen\n");
        return 1;
    }
    return 0;
}
