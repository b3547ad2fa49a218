#pragma once

#include <QByteArray>

class QWidget;

/// What the articles window does for a window that opens one of its articles: the window is
/// reached through the global reference `Articles`, which is a TForm, so a window of another
/// layer opens an article exactly as the articles window does without including it.
class ArticleOpener {
public:
    /// Opens the file at `path` (the file system's own spelling) as a double-click on it in the
    /// articles list does: its application started in its folder, failures told over `parent`.
    virtual void openArticle(const QByteArray &path, QWidget *parent) = 0;

protected:
    ~ArticleOpener() = default;
};
