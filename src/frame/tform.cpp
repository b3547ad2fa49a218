#include "frame/tform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "content/exceptions.h"
#include "frame/layoutreader.h"
#include "frame/lineeditaccessible.h"
#include "frame/tapplication.h"

namespace {

/// The program's windows, to a screen reader: windows (frames), not the plain panels that a
/// toolkit widget without a class of its own would be. Named by their accessible name, else by
/// their title.
QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    (void)className;
    auto *form = qobject_cast<TForm *>(object);
    if (!form || !form->isWindow())
        return nullptr;
    return new QAccessibleWidget(form, QAccessible::Window);
}

} // namespace

TForm::TForm(ControlClasses controls) : m_controls(controls)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    static const bool accessible = (QAccessible::installFactory(formAccessible),
                                    QAccessible::installFactory(LineEditAccessible::create), true);
    (void)accessible;
    installAccessibility(controls);
}

TForm::~TForm() = default;

void TForm::setColor(const QColor &color)
{
    m_color = color;
    // A window of its own colour paints every pixel itself: the toolkit's fill would only be
    // painted over.
    setAttribute(Qt::WA_OpaquePaintEvent, m_color.isValid() && m_color.alpha() == 255);
    update();
}

void TForm::paintEvent(QPaintEvent *event)
{
    if (!m_color.isValid())
        return QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}

QString TForm::layoutName() const
{
    return QString::fromLatin1(metaObject()->className()).toUpper();
}

void TForm::create()
{
    loadLayout();
    bindEvents();
    try {
        FormCreate(this);
    } catch (const std::exception &failure) {
        Application->ShowException(failure);
    }
}

void TForm::loadLayout()
{
    const QString resource = QStringLiteral(":/layouts/%1.ui").arg(layoutName());
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Resource %1 not found").arg(layoutName()).toStdString());
    m_layoutError.clear();
    LayoutReader reader(this, m_controls);
    if (!reader.build(file.readAll()))
        throw Exception(
            QStringLiteral("Error reading %1: %2").arg(layoutName(), reader.errorString()).toStdString());
    if (!m_layoutError.isEmpty())
        throw Exception(
            QStringLiteral("Error reading %1: %2").arg(layoutName(), m_layoutError).toStdString());
    applyTabOrder(this, reader.tabStops());
}

QWidget *TForm::requireChild(const QString &name) const
{
    QWidget *child = findChild<QWidget *>(name);
    if (!child)
        throw Exception(QStringLiteral("Component %1 not found").arg(name).toStdString());
    return child;
}

void TForm::throwWrongClass(const QWidget *child)
{
    throw Exception(QStringLiteral("Component %1 is of class %2")
                        .arg(child->objectName(), QString::fromLatin1(child->metaObject()->className()))
                        .toStdString());
}

QString TForm::positionKey() const
{
    return m_position == TPosition::poScreenCenter ? QStringLiteral("poScreenCenter")
                                                   : QStringLiteral("poDesigned");
}

void TForm::setPositionKey(const QString &key)
{
    // Called by the layout reader, which gives failures no way out: the fault is kept and
    // raised once the layout is read.
    if (key == QLatin1String("poScreenCenter"))
        m_position = TPosition::poScreenCenter;
    else if (key == QLatin1String("poDesigned"))
        m_position = TPosition::poDesigned;
    else if (m_layoutError.isEmpty())
        m_layoutError = QStringLiteral("Invalid property value %1").arg(key);
}

void TForm::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect whole = screen->geometry();
    const QSize outer = frameGeometry().size();
    const int left = std::max(0, (whole.width() - outer.width()) / 2);
    const int top = std::max(0, (whole.height() - outer.height()) / 2);
    move(whole.left() + left, whole.top() + top);
}

QWidget *TForm::firstTabControl() const
{
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
            w->window() == this)
            return w;
    }
    return nullptr;
}

void TForm::noteFocus(QWidget *now)
{
    m_lastFocus = now;
}

void TForm::restoreFocus()
{
    QWidget *target = m_lastFocus;
    if (!target || !target->isEnabled() || !target->isVisibleTo(this))
        target = firstTabControl();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void TForm::setVisible(bool visible)
{
    if (!visible) {
        // With no window active yet, this one may be waiting for its activation by the window
        // system: it is taken to be the active one.
        const bool wasActive = isVisible() && (isActiveWindow() || !QApplication::activeWindow());
        QWidget::setVisible(false);
        if (wasActive && Application)
            Application->passActivationFrom(this);
        return;
    }
    if (!m_shownBefore && m_position == TPosition::poScreenCenter) {
        centreOnScreen();
        m_centrePending = true;
    }
    m_shownBefore = true;
    QWidget::setVisible(true);
    raise();
    activate();
    restoreFocus();
}

void TForm::activate()
{
    // Asked of the native window itself: QWidget::activateWindow() does nothing while the
    // window system still reports a transient child of this window as focused, which is so
    // right after that child (a secondary window, an error box) has been hidden.
    if (QWindow *native = windowHandle())
        native->requestActivate();
    else
        activateWindow();
}

void TForm::closeEvent(QCloseEvent *event)
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(this, action);
    if (Application && Application->mainForm() == this) {
        if (action == TCloseAction::caNone) {
            event->ignore();
        } else {
            event->ignore(); // the shutdown clean-up hides and destroys it
            Application->Terminate();
        }
        return;
    }
    switch (action) {
    case TCloseAction::caNone:
        event->ignore();
        break;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        break;
    case TCloseAction::caHide:
    case TCloseAction::caFree: // every window lives until the shutdown: freeing hides it
        // Hidden here rather than by accepting the close, which would also destroy the native
        // window: the window keeps it, and with it its place, until the shutdown.
        event->ignore();
        setVisible(false);
        break;
    }
}

void TForm::keepLookWhileDisabled(bool disabled)
{
    // A disabled window takes no input but its controls keep their look: while it is disabled,
    // the disabled colours of every control are its active ones. That serves what the controls
    // paint themselves; what the style draws for them, it draws as enabled (programstyle.cpp).
    if (disabled) {
        if (!m_savedLooks.empty())
            return;
        QList<QWidget *> widgets = findChildren<QWidget *>();
        widgets.prepend(this);
        std::vector<QPalette> looks;
        for (QWidget *w : widgets) {
            m_savedLooks.push_back({w, w->testAttribute(Qt::WA_SetPalette), w->palette()});
            QPalette look = w->palette();
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto r = static_cast<QPalette::ColorRole>(role);
                look.setBrush(QPalette::Disabled, r, look.brush(QPalette::Active, r));
            }
            looks.push_back(look);
        }
        for (std::size_t i = 0; i < looks.size(); ++i)
            widgets[qsizetype(i)]->setPalette(looks[i]);
        return;
    }
    // Back to the palettes of before, parents first so that inherited ones resolve anew.
    for (const SavedLook &saved : m_savedLooks) {
        if (!saved.widget)
            continue;
        if (saved.ownPalette)
            saved.widget->setPalette(saved.palette);
        else
            saved.widget->setPalette(QPalette());
    }
    m_savedLooks.clear();
}

void TForm::changeEvent(QEvent *event)
{
    // A secondary window has no minimise box, yet some window managers minimise any window (openbox
    // offers it in every title bar). Minimised, it would leave the main window disabled with nothing
    // on view to close: it comes straight back instead.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        (windowFlags() & Qt::WindowType_Mask) == Qt::Tool)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    showNormal();
                activateWindow();
            },
            Qt::QueuedConnection);
    if (event->type() == QEvent::EnabledChange)
        keepLookWhileDisabled(!isEnabled());
    // Disabling a window takes the focus from its controls; enabled again, the window gets it
    // back on the control that had it.
    if (event->type() == QEvent::EnabledChange && isEnabled() && isVisible() && isActiveWindow())
        restoreFocus();
    QWidget::changeEvent(event);
}

bool TForm::event(QEvent *event)
{
    // The window manager tells the frame's size only once the window is on view: the first
    // showing is then centred again, by the outer size, as the position rule asks.
    if (m_centrePending && (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)) {
        const QWindow *native = windowHandle();
        if (native && !native->frameMargins().isNull()) {
            m_centrePending = false;
            centreOnScreen();
        }
    }
    if (event->type() == QEvent::Hide)
        m_centrePending = false;
    if (event->type() == QEvent::WindowActivate && !isEnabled() && Application)
        Application->passActivationFromBlocked(this);
    if (event->type() == QEvent::WindowActivate && !focusWidget())
        restoreFocus();
    return QWidget::event(event);
}
