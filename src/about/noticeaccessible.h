#pragma once

// The About window's notice as screen readers see it: a read-only text that lies below the
// window's visible area, and so is reported as off screen.

class QAccessibleInterface;
class QObject;
class QString;

/// The accessibility factory for the notice of the About window; null for anything else.
QAccessibleInterface *noticeAccessibleFactory(const QString &className, QObject *object);
