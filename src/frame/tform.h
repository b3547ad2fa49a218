#pragma once

#include <vector>

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "frame/controlclass.h"

class QCloseEvent;

/// What becomes of a window after its close handler: the program's handlers leave caHide.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

/// Where a window is placed when it is shown for the first time.
enum class TPosition { poDesigned, poScreenCenter };

/// The base of the program's windows.
///
/// Built in two phases, so that the global reference to a window is set before its construction
/// goes on: the constructor gives the window the toolkit's defaults; create() loads the layout
/// named after the class (":/layouts/TMAINFORM.ui" for TMainForm), binds the events and runs the
/// creation handler. A layout that cannot be loaded throws out of create(); a failure of the
/// creation handler is shown in the error box and creation goes on.
///
/// The layout's root element is the window itself: its caption, client size, font and palette are
/// the window's own settings. The position rule is the root's string property "Position"
/// ("poDesigned" or "poScreenCenter"); its colour property "Color" is the window's background.
/// The controls of the program's own classes are made from the list that the window gives the
/// constructor: a window class lists them in its static controls(), which stands in for this
/// one's (a window without controls of its own).
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Position READ positionKey WRITE setPositionKey)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)

public:
    explicit TForm(ControlClasses controls = {});
    ~TForm() override;

    /// The program's own control classes that a window's layout names: none in the base.
    static ControlClasses controls() { return {}; }

    void create();

    /// The layout resource's name: the class name in capitals.
    QString layoutName() const;

    /// The window's background, painted under its controls and not handed down to them: the
    /// controls keep the desktop's colours (a button's face and frame, a scroll bar's groove)
    /// unless their own settings give others. Invalid, the default, leaves the desktop's.
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);

    TPosition Position() const { return m_position; }
    void setPosition(TPosition position) { m_position = position; }

    /// Shows or hides the window: centred at its first showing when its position rule says so,
    /// activated and in front, the focus back on the control that last had it.
    void setVisible(bool visible) override;

    /// Gives the focus to the control that last had it, or to the first control in tab order
    /// that can take it.
    void restoreFocus();

    /// Makes this the active window.
    void activate();

    /// The window's controls in the order of its layout's <tabstops>: the tab chain of those
    /// that take the focus by Tab, and the order in which a window's own keys (arrows) may also
    /// visit the others listed there.
    const QList<QWidget *> &tabOrder() const { return m_tabOrder; }

protected:
    /// Connects the controls' events to the handlers: one place per window.
    virtual void bindEvents() {}

    /// OnCreate: runs once, after the layout is loaded.
    virtual void FormCreate(QObject *Sender) { (void)Sender; }

    /// OnClose: runs on every close request, Action preset to caHide.
    virtual void FormClose(QObject *Sender, TCloseAction &Action)
    {
        (void)Sender;
        (void)Action;
    }

    /// The control of the layout with this object name; throws Exception when there is none or
    /// when it is of another class.
    template <class T> T *control(const char *name) const
    {
        QWidget *child = requireChild(QString::fromLatin1(name));
        T *typed = qobject_cast<T *>(child);
        if (!typed)
            throwWrongClass(child);
        return typed;
    }

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *requireChild(const QString &name) const;
    [[noreturn]] static void throwWrongClass(const QWidget *child);
    void loadLayout();
    void centreOnScreen();
    QWidget *firstTabControl() const;
    void noteFocus(QWidget *now);

    void keepLookWhileDisabled(bool disabled);

    QString positionKey() const;
    void setPositionKey(const QString &key);

    friend class TApplication;

    ControlClasses m_controls;
    QColor m_color;
    TPosition m_position = TPosition::poDesigned;
    bool m_shownBefore = false;
    bool m_centrePending = false; // centred by the client size until the frame's size is known
    QString m_layoutError;        // a setting of the layout that could not be applied
    QPointer<QWidget> m_lastFocus;
    QList<QWidget *> m_tabOrder;

    struct SavedLook {
        QPointer<QWidget> widget;
        bool ownPalette;
        QPalette palette;
    };
    std::vector<SavedLook> m_savedLooks; // the palettes before the window was disabled
};
