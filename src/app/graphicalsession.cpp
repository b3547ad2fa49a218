#include "app/graphicalsession.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

namespace {

QtMessageHandler previousHandler = nullptr;

/// A message of the toolkit's set-up, held back until it is known whether a display opened:
/// without one they only tell, in the toolkit's and the window systems' words, what the one line
/// says.
struct HeldMessage {
    QtMsgType type;
    const char *file;
    int line;
    const char *function;
    const char *category;
    QString text;
};
std::vector<HeldMessage> held;

void pass(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previousHandler)
        previousHandler(type, context, text);
}

void releaseHeld()
{
    std::vector<HeldMessage> messages;
    messages.swap(held);
    for (const HeldMessage &m : messages)
        pass(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The platform's name is known once a window system has been opened.
    const bool settingUp = QGuiApplication::platformName().isEmpty();
    if (settingUp && type == QtFatalMsg) {
        std::fprintf(stderr,
                     "%s: для работы нужен графический сеанс (X11 или Wayland), дисплей недоступен / "
                     "needs a graphical session (X11 or Wayland), no display is available\n",
                     program_invocation_short_name);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (settingUp) {
        held.push_back({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    releaseHeld();
    pass(type, context, text);
}

} // namespace

void requireGraphicalSession()
{
    previousHandler = qInstallMessageHandler(handleMessage);
    // Runs at the end of making the application object, when the window system has opened: the
    // messages held back are passed on, and the toolkit's handling is as before.
    qAddPreRoutine([] {
        releaseHeld();
        qInstallMessageHandler(previousHandler);
    });
}
