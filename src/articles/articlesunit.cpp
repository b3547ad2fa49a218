#include "articles/articlesunit.h"

#include <algorithm>

#include <QDir>

#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "frame/tapplication.h"
#include "articles/tshelllistview.h"

TArticles::TArticles() : TForm(controls()) {}

ControlClasses TArticles::controls()
{
    static constexpr ControlClass classes[] = {{"TShellListView", makeControl<TShellListView>}};
    return classes;
}

QString articlesFolderPath(const QString &workingDirectory)
{
    const QString tail = QString::fromUtf8(cp1251ToUtf8(articlesFolder().formed()))
                             .replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (workingDirectory.endsWith(QLatin1Char('/')))
        return workingDirectory + tail;
    return workingDirectory + QLatin1Char('/') + tail;
}

void TArticles::bindEvents()
{
    ShellListView1 = control<TShellListView>("ShellListView1");
}

void TArticles::FormCreate(QObject *Sender)
{
    (void)Sender;
    // The path is formed once, from the working directory of the start; the file system's own
    // spelling of it is found the way every database path is, without regard to letter case.
    const QString formed = articlesFolderPath(QDir::currentPath());
    const ResolvedPath resolved = resolveDatabasePath(articlesFolder());
    QString root = formed;
    if (resolved.error == WinError::Success)
        root = QDir::current().absoluteFilePath(QString::fromUtf8(resolved.nativePath));
    if (!Shell::resolvePath(root))
        root = formed;
    ShellListView1->setRoot(root);
}

void TArticles::FormClose(QObject *Sender, TCloseAction &Action)
{
    (void)Sender;
    (void)Action;
    MainForm->setEnabled(true);
}

void TArticles::openArticle(const QByteArray &path, QWidget *parent)
{
    ShellListView1->openPath(path, parent);
}
