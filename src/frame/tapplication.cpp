#include "frame/tapplication.h"

#include <algorithm>

#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <zlib.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include "content/exceptions.h"
#include "frame/programstyle.h"
#include "frame/sessionend.h"

TForm *MainForm = nullptr;
TForm *Articles = nullptr;
TForm *About = nullptr;
TApplication *Application = nullptr;

namespace {

/// A message box wraps its text only where a line may break, and cuts off what does not fit: a
/// run without spaces (a path, a name) too wide for any box gets an invisible break opportunity
/// wherever it has grown to half the box, so that it wraps within it. Runs that fit are left as
/// they are, so that a path copied from the box is the path.
QString breakableRuns(const QString &text, const QFontMetrics &metrics, int width)
{
    QString out;
    QString run;
    auto endRun = [&] {
        if (metrics.horizontalAdvance(run) > width) {
            int part = 0;
            for (qsizetype i = 0; i < run.size(); ++i) {
                const QChar c = run.at(i);
                if (part >= width / 2 && !c.isLowSurrogate()) {
                    out += QChar(0x200B);
                    part = 0;
                }
                out += c;
                part += metrics.horizontalAdvance(c);
            }
        } else {
            out += run;
        }
        run.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            endRun();
            out += c;
        } else {
            run += c;
        }
    }
    endRun();
    return out;
}

/// Shows one standard box with the stop icon and a single OK button, modal for the whole
/// program, and waits until it is dismissed. `anchor`, when given, is the window the box stands
/// over: the box is transient for it but no Qt child of it, so that a disabled window beneath
/// does not disable the box too.
void showStopBox(const QString &title, const QString &text, QWidget *anchor)
{
    // As wide as a message box grows on this screen, less its icon and margins.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->size().width() : 800;
    const int widest = (screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000)) - 120;
    QMessageBox box(QMessageBox::Critical, title, QString(), QMessageBox::Ok);
    box.setText(breakableRuns(text, QFontMetrics(box.font()), std::max(widest, 100)));
    // A message may carry names from the database: shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The stop icon says what the box is: a screen reader names it as the program names its
    // pictures.
    for (QLabel *label : box.findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            label->setAccessibleName(QStringLiteral("Ошибка"));
    if (anchor && anchor->windowHandle()) {
        box.winId();
        box.windowHandle()->setTransientParent(anchor->windowHandle());
    }
    box.exec();
}

/// The executable's code offset that the last-resort report prints: where the program block
/// begins, since the address at which a failure was raised is not kept once it is caught.
quintptr blockOffset(void (*block)())
{
    Dl_info info{};
    const void *address = reinterpret_cast<const void *>(block);
    if (dladdr(address, &info) == 0 || !info.dli_fbase)
        return 0;
    return static_cast<quintptr>(static_cast<const char *>(address) -
                                 static_cast<const char *>(info.dli_fbase));
}

} // namespace

QString titleFromExecutable(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString shortenedInTheMiddle(const QString &text, qsizetype limit)
{
    if (text.size() <= limit || limit < 3)
        return text;
    qsizetype head = (limit - 1) / 2;
    qsizetype tail = limit - 1 - head;
    // No character is cut in two: a surrogate pair stays whole or goes whole.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QString lastResortText(const char *kindName, const QString &moduleName, quintptr address,
                       const QString &message)
{
    const QString stop =
        !message.isEmpty() && !message.endsWith(QLatin1Char('.')) ? QStringLiteral(".") : QString();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4%5")
        .arg(QString::fromLatin1(kindName), moduleName,
             QStringLiteral("%1")
                 .arg(static_cast<qulonglong>(address & 0xFFFFFFFFu), 8, 16, QLatin1Char('0'))
                 .toUpper(),
             message, stop);
}

namespace {

/// The bytes of a gzip file, inflated; empty when it cannot be read.
QByteArray gunzip(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray packed = file.readAll();
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    QByteArray bytes;
    int status = Z_OK;
    while (status == Z_OK) {
        const qsizetype done = bytes.size();
        bytes.resize(done + std::max<qsizetype>(packed.size() * 4, 65536));
        stream.next_out = reinterpret_cast<Bytef *>(bytes.data() + done);
        stream.avail_out = static_cast<uInt>(bytes.size() - done);
        status = inflate(&stream, Z_NO_FLUSH);
        bytes.resize(bytes.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? bytes : QByteArray();
}

/// The bitmap font taken in on a thread of its own; waited for by addBitmapFont() and at the
/// shutdown, so that it never outlives the application object.
std::mutex bitmapFontMutex;
std::thread bitmapFontTaker; // under bitmapFontMutex
bool bitmapFontStarted = false;

void takeInBitmapFont()
{
    // The desktop's font configuration leaves bitmap fonts out as a rule, so the program takes
    // this one in itself. From the inflated bytes: given the packed file, the font engine reads
    // every glyph through a gzip stream, inflating the file anew as it seeks.
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("fonts/X11/misc/8x13.pcf.gz"));
    if (file.isEmpty())
        return;
    const QByteArray bytes = gunzip(file);
    if (bytes.isEmpty() || QFontDatabase::addApplicationFontFromData(bytes) < 0)
        return;
    // The font list, which taking a font in empties, is filled again here rather than by the
    // next window that asks for a font.
    (void)QFontDatabase::families();
}

void waitForBitmapFont()
{
    std::lock_guard<std::mutex> lock(bitmapFontMutex);
    if (bitmapFontTaker.joinable())
        bitmapFontTaker.join();
}

} // namespace

void TApplication::prepareBitmapFont()
{
    std::lock_guard<std::mutex> lock(bitmapFontMutex);
    if (bitmapFontStarted)
        return;
    bitmapFontStarted = true;
    bitmapFontTaker = std::thread(takeInBitmapFont);
}

void TApplication::addBitmapFont()
{
    prepareBitmapFont();
    waitForBitmapFont();
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    Application = this;
    m_title = titleFromExecutable(applicationFilePath().isEmpty() ? QString::fromLocal8Bit(argv[0])
                                                                  : applicationFilePath());
    setStyle(new ProgramStyle);
    // The windows end the program only through the main window's close.
    setQuitOnLastWindowClosed(false);
    setWindowIcon(QIcon(QStringLiteral(":/icons/MAINICON.png")));
    setDesktopFileName(QStringLiteral("ru.stranarium.Stranarium"));
    // The interface is Russian whatever the user's locale: so are the toolkit's own texts that
    // the user meets (the error box's button, a text pane's context menu) and the desktop's type
    // names and dates in the articles window.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (m_qtTranslation.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslation);
    connect(this, &QApplication::focusChanged, this, [](QWidget *, QWidget *now) {
        if (!now)
            return;
        if (auto *form = qobject_cast<TForm *>(now->window()))
            form->noteFocus(now);
    });
    // Taken whenever an event loop runs: the message loop, or a box's own loop at start-up.
    m_sessionEnd = new SessionEndWatch(this);
    connect(m_sessionEnd, &SessionEndWatch::ended, this, &TApplication::endSession);
    m_sessionEnd->setTaking(true);
}

TApplication::~TApplication()
{
    shutdown();
    delete m_sessionEnd;
    m_sessionEnd = nullptr;
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // The shell list of the articles window needs no per-thread services here: nothing to start.
}

void TApplication::adoptForm(TForm *form, TForm *&reference)
{
    const bool first = m_mainForm == nullptr;
    if (first)
        form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    try {
        form->create();
    } catch (...) {
        reference = nullptr;
        delete form;
        throw;
    }
    m_forms.push_back(form);
    m_references.push_back(&reference);
    if (first) {
        form->winId();
        m_mainForm = form;
        // The caption stays the layout's; what a taskbar shows is the application's title.
        form->windowHandle()->setTitle(m_title);
    } else {
        makeToolWindow(form);
    }
}

void TApplication::makeToolWindow(TForm *form)
{
    const QSize client = form->size();
    form->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
    form->setFixedSize(client);
    form->winId();
    // Transient for the main window, yet no Qt child of it: disabling the main window must not
    // disable the secondary window that is open over it.
    if (m_mainForm && m_mainForm->windowHandle())
        form->windowHandle()->setTransientParent(m_mainForm->windowHandle());
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    if (m_sessionEnded) { // during start-up: nothing is shown
        shutdown();
        return;
    }
    m_terminated = false;
    if (QScreen *screen = primaryScreen())
        m_mainForm->setGeometry(screen->geometry());
    m_mainForm->setWindowState(Qt::WindowFullScreen);
    m_mainForm->setVisible(true);
    while (!m_terminated) {
        try {
            exec();
            break;
        } catch (const std::exception &failure) {
            ShowException(failure);
        }
    }
    shutdown();
}

void TApplication::Terminate()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_terminated = true;
            exit(0);
        },
        Qt::QueuedConnection);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        ShowException(failure);
    } catch (...) {
        ShowException(Exception("External exception"));
    }
    return false;
}

QWidget *TApplication::boxAnchor() const
{
    QWidget *active = activeWindow();
    if (active && active->isVisible())
        return active;
    for (TForm *form : m_forms) {
        if (form->isVisible() && form->isEnabled())
            return form;
    }
    return nullptr;
}

void TApplication::endSession()
{
    // A logout waits for nobody: the box or question that is up is closed unanswered (a question
    // as if the user had said no), no further box is shown, and the loop stops; at start-up the
    // rest of it runs without a box and the windows are never shown.
    m_sessionEnded = true;
    for (int guard = 0; guard < 16 && activePopupWidget(); ++guard)
        activePopupWidget()->close();
    for (QWidget *window : topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window);
            dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    Terminate();
}

void TApplication::ShowException(const std::exception &failure)
{
    if (m_sessionEnded)
        return;
    // A button press in progress is cancelled: the box takes the mouse.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    for (TForm *form : m_forms) {
        for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
            if (button->isDown())
                button->setDown(false);
        }
    }
    QPointer<QWidget> active = activeWindow();
    QPointer<QWidget> focus = focusWidget();
    showStopBox(m_title,
                shortenedInTheMiddle(errorBoxText(QString::fromUtf8(failure.what())), ErrorBoxTextLimit),
                boxAnchor());
    if (active && active->isVisible()) {
        if (QWindow *native = active->windowHandle())
            native->requestActivate(); // see TForm::activate()
        else
            active->activateWindow();
        if (focus && focus->window() == active)
            focus->setFocus(Qt::OtherFocusReason);
    }
}

void TApplication::passActivationFrom(TForm *form)
{
    if (m_shuttingDown)
        return;
    for (TForm *other : m_forms) {
        if (other != form && other->isVisible() && other->isEnabled()) {
            other->activate();
            return;
        }
    }
}

void TApplication::passActivationFromBlocked(TForm *form)
{
    // A disabled window takes no input, yet the window system activates it like any other (a
    // click on it, the window closed over it being another program's), and the keys would then
    // be lost. As desktop toolkits do for a window blocked by another, the activation goes on at
    // once to the window that blocks it: a box that is up, else the open secondary window. Done
    // after the window system's own activation has settled, and only if it still stands.
    QMetaObject::invokeMethod(
        this,
        [this, blocked = QPointer<TForm>(form)] {
            if (m_shuttingDown || !blocked || blocked->isEnabled() || !blocked->isVisible() ||
                activeWindow() != blocked)
                return;
            if (QWidget *modal = activeModalWidget(); modal && modal->isVisible()) {
                if (QWindow *native = modal->windowHandle())
                    native->requestActivate();
                return;
            }
            passActivationFrom(blocked);
        },
        Qt::QueuedConnection);
}

void TApplication::shutdown()
{
    m_shuttingDown = true;
    waitForBitmapFont();
    for (TForm *form : m_forms)
        form->QWidget::setVisible(false);
    while (!m_forms.empty()) {
        TForm *form = m_forms.back();
        TForm **reference = m_references.back();
        m_forms.pop_back();
        m_references.pop_back();
        delete form;
        *reference = nullptr;
    }
    m_mainForm = nullptr;
    m_shuttingDown = false;
}

int runProgram(int argc, char **argv, void (*block)())
{
    TApplication application(argc, argv);
    try {
        block();
    } catch (const std::exception &failure) {
        const auto *kind = dynamic_cast<const Exception *>(&failure);
        const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        showStopBox(QStringLiteral("Application Error"),
                    lastResortText(kind ? kind->className() : "Exception", module, blockOffset(block),
                                   QString::fromUtf8(failure.what())),
                    nullptr);
        application.shutdown();
        return 1;
    }
    return 0;
}
