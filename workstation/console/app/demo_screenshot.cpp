// vorlen-demo-screenshot: saves a picture of the whole X screen (the display of $DISPLAY) to
// the PNG file given, for the demonstration's record of what appeared.
#include "ProgramVersion.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kUsage[] = "Usage: vorlen-demo-screenshot FILE.png\n"
                      "Saves a picture of the X screen named by $DISPLAY to FILE.png.\n"
                      "\n"
                      "  --help      show this text and exit\n"
                      "  --version   show the version and exit\n";
}

int main(int argc, char *argv[])
{
    // The command line is checked before the GUI exists: no display is needed for it.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(Vorlen::Util::programVersionText("vorlen-demo-screenshot").c_str(), stdout);
        return 0;
    }
    if (argc == 2 && argv[1][0] == '-') {
        std::fprintf(stderr, "vorlen-demo-screenshot: unknown option '%s'\n\n%s", argv[1], kUsage);
        return 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "vorlen-demo-screenshot: one file name is needed\n\n%s", kUsage);
        return 2;
    }
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "vorlen-demo-screenshot: no display (DISPLAY is not set)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "vorlen-demo-screenshot: cannot grab the screen\n");
        return 1;
    }
    return 0;
}
