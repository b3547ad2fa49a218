#pragma once

// The anthem player as screen readers and tests see it: a tool bar with its three buttons as
// children, each with its name, state and press action.

class QAccessibleInterface;
class QObject;
class QString;

/// The accessibility factory for TMediaPlayer; null for any other class.
QAccessibleInterface *playerAccessibleFactory(const QString &className, QObject *object);
