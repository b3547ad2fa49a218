#pragma once

#include <span>

class QWidget;

/// A control class of the program's own that a window's layout may name: the class name the
/// layout gives and how to make one. Each window lists its own (TMainForm::controls()), and the
/// layout reader makes the controls from that list; a new control goes into its window's list and
/// nowhere else.
struct ControlClass {
    const char *name;
    QWidget *(*create)(QWidget *parent);
};

using ControlClasses = std::span<const ControlClass>;

/// The maker of a ControlClass for a control whose constructor takes the parent.
template <class T> QWidget *makeControl(QWidget *parent)
{
    return new T(parent);
}
