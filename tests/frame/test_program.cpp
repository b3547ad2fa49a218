// A small program on the frame, run by the tests as a child process. Its first argument picks
// what its program block does:
//   run     creates a window and runs; the window closes itself soon after it is on view
//   layout  creates a window, then one whose layout does not exist
//   throw   raises an input/output failure outside any event
// With STRANARIUM_TEST_AUTO_ACCEPT set, every message box is printed on stdout and dismissed.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QTimer>

#include "content/exceptions.h"
#include "frame/tapplication.h"
#include "support/boxwatcher.h"

namespace {

const char *g_mode = "";

void report(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void acceptBoxes()
{
    if (!std::getenv("STRANARIUM_TEST_AUTO_ACCEPT"))
        return;
    static BoxWatcher *watcher = nullptr;
    watcher = new BoxWatcher([](int number) {
        const BoxWatcher::Seen &box = watcher->seen[std::size_t(number - 1)];
        report(u"BOX %1|%2|%3|%4"_qs.arg(box.title, QString(box.text).replace(u'\n', u"\\n"_qs))
                   .arg(int(box.icon))
                   .arg(box.buttons.join(u',')));
    });
    watcher->setParent(Application);
}

} // namespace

class TTestTool : public TForm {
    Q_OBJECT

public:
    ~TTestTool() override { report(u"destroyed "_qs + objectName()); }
};

class TTestMissing : public TForm {
    Q_OBJECT
};

TForm *g_second = nullptr;

void programBlock()
{
    acceptBoxes();
    if (std::strcmp(g_mode, "throw") == 0)
        throw EInOutError(WinError::FileNotFound);
    Application->Initialize();
    Application->CreateForm<TTestTool>(MainForm);
    if (std::strcmp(g_mode, "layout") == 0)
        Application->CreateForm<TTestMissing>(g_second);
    QTimer::singleShot(50, MainForm, [] { MainForm->close(); });
    Application->Run();
}

int main(int argc, char **argv)
{
    if (argc > 1)
        g_mode = argv[1];
    return runProgram(argc, argv, programBlock);
}

#include "test_program.moc"
