#pragma once

#include <exception>
#include <vector>

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "frame/tform.h"

class SessionEndWatch;

/// The program-wide references to the three windows, set before each window's construction goes
/// on and valid until shutdown. The windows reach each other only through them.
extern TForm *MainForm;
extern TForm *Articles;
extern TForm *About;

/// The application object: window creation, the one message loop, the error box and shutdown.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    /// Completes the set-up before any window is created.
    void Initialize();

    /// Makes a window of class T into `reference`, loads its layout and runs its creation handler.
    /// The first window made becomes the main window.
    template <class T> void CreateForm(TForm *&reference)
    {
        T *form = new T();
        reference = form;
        adoptForm(form, reference);
    }

    /// Shows the main window full screen and runs the message loop until the program is terminated.
    /// The end of the session (SIGTERM; SIGHUP and SIGINT unless they were ignored when the program
    /// started) terminates it as a quit request does, whenever it arrives after construction: a box
    /// that is up is closed, and after an end during start-up nothing is shown.
    void Run();

    /// Asks the message loop to stop after the messages already queued.
    void Terminate();

    /// The title, derived from the executable file's name (see titleFromExecutable).
    QString Title() const { return m_title; }

    TForm *mainForm() const { return m_mainForm; }

    /// The error box: the failure's message with the full-stop rule, under the title, stop icon, OK.
    void ShowException(const std::exception &failure);

    /// Delivers every event; a failure that escapes a window's handling of one is shown here.
    bool notify(QObject *receiver, QEvent *event) override;

    /// The shutdown clean-up: hides every window at once, then destroys them, the last created
    /// first, and clears their references. Run by Run() at its end and by the last-resort report.
    void shutdown();

    /// The program's windows in creation order.
    const std::vector<TForm *> &forms() const { return m_forms; }

    /// Takes in the desktop's bitmap font "Fixed" of 8 by 13 pixels a character (the X11
    /// misc-fixed 8x13, which holds Cyrillic), the one font here of that cell: the outline fonts
    /// give 8 pixels a character only at a height of 15 and more. Called by a window that shows
    /// text in it, before its first showing; it waits for the font if prepareBitmapFont() has
    /// begun taking it in, else takes it in now. A second call does nothing.
    static void addBitmapFont();

    /// Begins taking in the bitmap font on a thread of its own, once: called after the first
    /// frame of the main window, so that neither the start-up nor the first showing of the window
    /// that needs the font waits for it.
    static void prepareBitmapFont();

private:
    void adoptForm(TForm *form, TForm *&reference);
    void makeToolWindow(TForm *form);
    void passActivationFrom(TForm *form);
    void passActivationFromBlocked(TForm *form);
    void endSession();
    QWidget *boxAnchor() const;

    friend class TForm;

    QString m_title;
    TForm *m_mainForm = nullptr;
    std::vector<TForm *> m_forms;       // in creation order; destroyed last first
    std::vector<TForm **> m_references; // the global reference of each window, same order
    QTranslator m_qtTranslation;
    SessionEndWatch *m_sessionEnd = nullptr; // the end-of-session signals, taken in the loop
    bool m_terminated = false;
    bool m_sessionEnded = false; // the desktop ended the session: no more boxes, nothing shown
    bool m_shuttingDown = false;
};

extern TApplication *Application;

/// The title derived from an executable's path: the name without its folder, cut before its first
/// ".", the first character kept and the rest in lower case ("MyProg.Setup.exe" gives "Myprog").
QString titleFromExecutable(const QString &path);

/// The error box's text: a full stop is appended when the message is not empty and its last
/// character's code is above that of the full stop.
QString errorBoxText(const QString &message);

/// The error box's texts are kept to this many characters, so that a box with a name of any
/// length from the database stays readable.
inline constexpr qsizetype ErrorBoxTextLimit = 300;

/// `text` when it has at most `limit` characters, else its beginning and its end with "…" between,
/// `limit` characters in all.
QString shortenedInTheMiddle(const QString &text, qsizetype limit);

/// The last-resort report's text: "Exception %s in module %s at %p.\n%s%s".
QString lastResortText(const char *kindName, const QString &moduleName, quintptr address,
                       const QString &message);

/// Runs the program block: makes the application object, runs `block`, and turns a failure that
/// escapes it into the "Application Error" report and exit code 1. Returns the exit code.
int runProgram(int argc, char **argv, void (*block)());
