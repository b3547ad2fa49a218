#include "browser/searchunit.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include "content/database.h"
#include "content/dbpath.h"
#include "frame/articleopener.h"
#include "frame/tapplication.h"
#include "search/hitfinder.h"
#include "browser/mainunit.h"
#include "browser/tlistbox.h"
#include "browser/tmemo.h"
#include "browser/tresultlist.h"

TSearch::TSearch(TMainForm *main) : TForm(controls()), m_main(main) {}

TSearch::~TSearch() = default;

ControlClasses TSearch::controls()
{
    static constexpr ControlClass classes[] = {{"TResultList", makeControl<TResultList>}};
    return classes;
}

void TSearch::bindEvents()
{
    Edit1 = control<QLineEdit>("Edit1");
    Label1 = control<QLabel>("Label1");
    ListView1 = control<TResultList>("ListView1");

    connect(Edit1, &QLineEdit::textChanged, this, &TSearch::runQuery);
    connect(ListView1, &TResultList::chosen, this, &TSearch::choose);
    connect(ListView1, &TResultList::leftAtTop, this, [this] { Edit1->setFocus(Qt::OtherFocusReason); });
    connect(&m_index, &SearchIndex::progress, this, &TSearch::runQuery);
    connect(&m_index, &SearchIndex::finished, this, &TSearch::showStatus);
    Edit1->installEventFilter(this);
    m_main->installEventFilter(this);

    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, &TSearch::Open);
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [this] { moveToHit(true); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this] { moveToHit(false); });

    const QSize client = size();
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(client);
    showStatus();
}

void TSearch::placeBesideMainForm()
{
    // Over the main window's right edge, where its layout leaves the screen navy on any screen
    // wider than it; the user may move it anywhere.
    if (m_placed)
        return;
    m_placed = true;
    winId();
    if (m_main->windowHandle())
        windowHandle()->setTransientParent(m_main->windowHandle());
    const QScreen *screen = m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(std::max(area.left(), area.right() - width() - 24), area.top() + 32);
}

void TSearch::Open()
{
    if (!isVisible()) {
        placeBesideMainForm();
        SearchSources sources;
        for (int slot = 1; slot <= m_main->ListBox1->count(); ++slot)
            sources.countryNames.push_back(CountryNames[slot]);
        const ResolvedPath articles = resolveDatabasePath(articlesFolder());
        if (articles.error == WinError::Success)
            sources.articlesFolder = QFile::encodeName(QDir::current().absoluteFilePath(QFile::decodeName(
                                                           QByteArray::fromStdString(articles.nativePath))))
                                         .toStdString();
        m_index.refresh(sources);
        showStatus();
        setVisible(true);
    } else {
        raise();
        activate();
    }
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

void TSearch::runQuery()
{
    // The row the user is on stays current when more of the index comes in.
    const SearchHit *current = ListView1->hitAt(ListView1->currentRow());
    const QString keep = current ? current->where : QString();
    const QString query = Edit1->text();
    ListView1->setResults(m_index.search(query), query);
    if (!keep.isEmpty()) {
        for (std::size_t row = 0; row < ListView1->results().hits.size(); ++row) {
            if (ListView1->results().hits[row].where == keep) {
                ListView1->setCurrentIndex(ListView1->model()->index(static_cast<int>(row), 0));
                break;
            }
        }
    }
    showStatus();
}

void TSearch::showStatus()
{
    QString status;
    const bool queried = !Edit1->text().trimmed().isEmpty();
    const int total = ListView1->results().total;
    if (queried)
        status = total == 0 ? QStringLiteral("Ничего не найдено") : QStringLiteral("Найдено: %1").arg(total);
    if (m_index.indexing()) {
        const QString progress =
            QStringLiteral("Идёт индексирование: %1 из %2").arg(m_index.done()).arg(m_index.total());
        status = status.isEmpty() ? progress : status + QStringLiteral(" · ") + progress;
    }
    if (status == Label1->text())
        return;
    Label1->setText(status);
    // A screen reader hears the count where the user is: the list's description tells it.
    ListView1->setAccessibleDescription(status);
    QAccessibleEvent changed(ListView1, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void TSearch::choose(int row)
{
    const SearchHit *found = ListView1->hitAt(row);
    if (!found)
        return;
    const SearchHit hit = *found;
    if (hit.kind == SearchHit::Kind::Article) {
        if (auto *opener = dynamic_cast<ArticleOpener *>(Articles))
            opener->openArticle(QByteArray::fromStdString(hit.path), this);
        return;
    }
    if (hit.slot < 1 || hit.slot > m_main->ListBox1->count())
        return;
    // As the user's own selection: the whole country page is shown, and a failing step ends it
    // in the error box before the description is searched.
    m_main->ListBox1->selectRow(hit.slot - 1);
    m_main->ListBox1Click(m_main->ListBox1);
    const HitFinder finder(Edit1->text());
    const auto first = finder.next(m_main->Memo1->toPlainText(), 0, true);
    if (first.first >= 0)
        m_main->Memo1->setSelection(first.first, first.second);
}

void TSearch::moveToHit(bool forward)
{
    const HitFinder finder(Edit1->text());
    if (finder.isEmpty())
        return;
    TMemo *memo = m_main->Memo1;
    const bool selected = memo->selectionEnd() > memo->selectionStart();
    const qsizetype from = forward ? (selected ? memo->selectionStart() + 1 : memo->cursorPosition())
                                   : (selected ? memo->selectionStart() : memo->cursorPosition());
    const auto hit = finder.next(memo->toPlainText(), from, forward);
    if (hit.first >= 0)
        memo->setSelection(hit.first, hit.second);
}

void TSearch::followMainForm()
{
    setEnabled(m_main->isEnabled() && !m_blocked);
}

bool TSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main && event->type() == QEvent::EnabledChange)
        followMainForm();
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Down && modifiers == Qt::NoModifier) {
            if (ListView1->hitAt(0)) {
                ListView1->setFocus(Qt::OtherFocusReason);
                if (ListView1->currentRow() < 0)
                    ListView1->selectFirst();
            }
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            const int row = ListView1->currentRow();
            choose(row >= 0 ? row : 0);
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

bool TSearch::event(QEvent *event)
{
    // A box up over the program (an error, a question) leaves this window as disabled as the main
    // window is while a secondary window is open.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        m_blocked = event->type() == QEvent::WindowBlocked;
        followMainForm();
    }
    return TForm::event(event);
}
