#pragma once

#include "frame/articleopener.h"
#include "frame/tform.h"

class TShellListView;

/// The articles window: the files of the database's articles folder in a shell list, opened with
/// the applications the desktop associates with them. A small tool window opened from the main
/// window, which stays disabled until it is closed.
class TArticles : public TForm, public ArticleOpener {
    Q_OBJECT

public:
    TArticles();

    /// The program's own control classes that the window's layout names.
    static ControlClasses controls();

    /// OnCreate: points the list at the articles folder, "database/статьи" under the working
    /// directory; throws Exception "Error setting path: "%s"" when there is none, and the list
    /// keeps My Computer.
    void FormCreate(QObject *Sender) override;

    /// OnClose: lets the main window take input again; the window is only hidden.
    void FormClose(QObject *Sender, TCloseAction &Action) override;

    /// Opens an article as a double-click on it in the list does (the search window's hits).
    void openArticle(const QByteArray &path, QWidget *parent) override;

    TShellListView *ShellListView1 = nullptr;

protected:
    void bindEvents() override;
};

/// The articles folder's absolute path as the window forms it from a working directory: the
/// directory, one separator, "database/статьи".
QString articlesFolderPath(const QString &workingDirectory);
