#pragma once

#include <span>

#include <QAccessible>

class QWidget;

/// A control class of the program's own that a window's layout may name: the class name the
/// layout gives, how to make one, and the factory of its accessible interface where it has one
/// of its own. Each window lists its own (TMainForm::controls()): the layout reader makes the
/// controls from that list and the window installs their accessible interfaces from it; a new
/// control goes into its window's list and nowhere else.
struct ControlClass {
    const char *name;
    QWidget *(*create)(QWidget *parent);
    QAccessible::InterfaceFactory accessible = nullptr;
};

using ControlClasses = std::span<const ControlClass>;

/// Installs the accessible interfaces of the listed controls (each once, however often a list
/// is given). A window does so as it is made; a test that makes a control on its own, too.
inline void installAccessibility(ControlClasses controls)
{
    for (const ControlClass &control : controls) {
        if (control.accessible)
            QAccessible::installFactory(control.accessible);
    }
}

/// The maker of a ControlClass for a control whose constructor takes the parent.
template <class T> QWidget *makeControl(QWidget *parent)
{
    return new T(parent);
}
