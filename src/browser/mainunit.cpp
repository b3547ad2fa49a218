#include "browser/mainunit.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "content/cp1251.h"
#include "content/database.h"
#include "frame/tapplication.h"
#include "browser/tbitbtn.h"
#include "browser/tclock.h"
#include "browser/thints.h"
#include "browser/timage.h"
#include "browser/tlistbox.h"
#include "browser/tmediaplayer.h"
#include "browser/tmediaplayeraccessible.h"
#include "browser/tmemo.h"
#include "browser/tmemoaccessible.h"
#include "browser/printcard.h"
#include "browser/searchunit.h"

TCountryNames CountryNames;
TextFile DataFile;

namespace {

// A row shows the first characters of its name that fit in the list's width, the rest elided; it
// is given no more than this many of them, so that a name of a megabyte (which no path can hold)
// costs the list no second of laying it out each time it is drawn. Type-ahead looks at the
// characters typed within half a second, never this many.
constexpr std::size_t RowTextLimit = 1024;

QString fromCp1251(const std::string &bytes)
{
    return QString::fromStdString(cp1251ToUtf8(bytes));
}

} // namespace

TMainForm::TMainForm() : TForm(controls()) {}

TMainForm::~TMainForm()
{
    delete m_search;
}

ControlClasses TMainForm::controls()
{
    static constexpr ControlClass classes[] = {
        {"TImage", makeControl<TImage>, TImage::accessible},
        {"TListBox", makeControl<TListBox>},
        {"TBitBtn", makeControl<TBitBtn>},
        {"TMediaPlayer", makeControl<TMediaPlayer>, playerAccessibleFactory},
        {"TMemo", makeControl<TMemo>, TMemoAccessible::create},
    };
    return classes;
}

void TMainForm::bindEvents()
{
    Image1 = control<TImage>("Image1");
    ListBox1 = control<TListBox>("ListBox1");
    BitBtn1 = control<TBitBtn>("BitBtn1");
    Memo1 = control<TMemo>("Memo1");
    Button1 = control<QPushButton>("Button1");
    Button2 = control<QPushButton>("Button2");
    Button3 = control<QPushButton>("Button3");
    GroupBox1 = control<QGroupBox>("GroupBox1");
    Image2 = control<TImage>("Image2");
    GroupBox2 = control<QGroupBox>("GroupBox2");
    Image3 = control<TImage>("Image3");
    MediaPlayer1 = control<TMediaPlayer>("MediaPlayer1");

    connect(ListBox1, &TListBox::Click, this, &TMainForm::ListBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    // Ctrl+P prints the card of the country on view, from whichever control has the focus.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this,
            &TMainForm::printCard);

    // The search window, from any control: Ctrl+F, and F3 or Shift+F3 for the next or previous
    // word of its query in the description.
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { search()->Open(); });
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [this] {
        if (m_search)
            m_search->moveToHit(true);
    });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this] {
        if (m_search)
            m_search->moveToHit(false);
    });

    describeView();
    m_hints = new THints(this);
    // The controls that can hold the focus are those of the layout's tab order, in its order:
    // Tab visits those that take the focus by Tab, the arrows all of them (the group boxes too).
    for (QWidget *control : tabOrder()) {
        m_hints->watch(control);
        control->installEventFilter(this);
        for (QWidget *inner : control->findChildren<QWidget *>())
            inner->installEventFilter(this);
    }
}

TSearch *TMainForm::search()
{
    if (!m_search) {
        auto *made = new TSearch(this);
        try {
            made->create();
        } catch (...) {
            delete made;
            throw;
        }
        m_search = made;
    }
    return m_search;
}

// Call after bindEvents, which creates m_hints. The hints keep the pointer and use it to cancel a
// pending timer when destroyed, so the clock must outlive them.
void TMainForm::setClock(TClock *clock)
{
    ListBox1->setClock(clock);
    m_hints->setClock(clock);
}

void TMainForm::FormCreate(QObject *Sender)
{
    (void)Sender;
    DataFile.setCeiling(CatalogueCeiling);
    DataFile.open(catalogueFile());
    int count = 0;
    // The table has 32 slots: a longer catalogue is read no further, so no row lacks its slot.
    while (count < TCountryNames::Slots && !DataFile.atEnd()) {
        // Raised before storing because slots start at 1: the first line goes to slot 1 and
        // becomes row 0.
        ++count;
        const std::string line = DataFile.readLine();
        CountryNames[count] = line;
        // Cutting bytes before conversion cannot split a character, since Windows-1251 uses one
        // byte for each. CountryNames keeps the full line.
        ListBox1->addItem(fromCp1251(line.substr(0, RowTextLimit)));
    }
    // ListBox1Click below opens the same handle for the description.
    DataFile.close();
    if (ListBox1->count() > 0)
        ListBox1->selectRow(0);
    ListBox1Click(ListBox1);
}

void TMainForm::ListBox1Click(QObject *Sender)
{
    (void)Sender;
    const int row = ListBox1->selectedRow();
    if (row < 0)
        return;
    const int slot = row + 1;
    const std::string &name = CountryNames[slot];

    // The parts in the order of their table, each shown by what the table says; a failure ends
    // the run there, what is shown so far stays. A pane is named after the country whose picture
    // it holds, which a failed load leaves as it was.
    const QString country = ListBox1->item(row)->text();
    for (const CountryPart &part : CountryParts) {
        const DatabasePath path = countryFile(part.kind, name);
        switch (part.shownIn) {
        case ShownIn::Picture: {
            TImage *pane = part.kind == CountryFile::Map ? Image1
                : part.kind == CountryFile::Flag         ? Image2
                                                         : Image3;
            pane->loadFromFile(path);
            pane->setSubject(country);
            break;
        }
        case ShownIn::Player:
            if (!hasAnthem(slot)) {
                MediaPlayer1->setEnabled(false);
            } else {
                MediaPlayer1->setEnabled(true);
                MediaPlayer1->setFileName(path);
                MediaPlayer1->Open();
            }
            break;
        case ShownIn::Text: {
            Memo1->setText(readDescription(DataFile, path));
            break;
        }
        }
    }
}

void TMainForm::printCard()
{
    const int row = ListBox1->selectedRow();
    if (row >= 0)
        printCountryCardWithDialog(this, CountryNames[row + 1]);
}

void TMainForm::BitBtn1Click(QObject *Sender)
{
    (void)Sender;
    // isVisibleTo asks whether the pane would show if the window did, so the answer holds even
    // while the window itself is hidden.
    if (Image1->isVisibleTo(this)) {
        Image1->hide();
        GroupBox1->show();
        GroupBox2->show();
    } else {
        Image1->show();
        GroupBox1->hide();
        GroupBox2->hide();
    }
    describeView();
}

void TMainForm::describeView()
{
    BitBtn1->setAccessibleDescription(Image1->isVisibleTo(this)
                                          ? QStringLiteral("Сейчас показана карта")
                                          : QStringLiteral("Сейчас показаны флаг и герб"));
}

void TMainForm::Button1Click(QObject *Sender)
{
    (void)Sender;
    Articles->setVisible(true);
    // Disabled after the other window is shown, and still disabled when the handler returns.
    MainForm->setEnabled(false);
}

void TMainForm::Button2Click(QObject *Sender)
{
    (void)Sender;
    About->setVisible(true);
    MainForm->setEnabled(false);
}

void TMainForm::Button3Click(QObject *Sender)
{
    (void)Sender;
    MainForm->close();
}

QWidget *TMainForm::controlOf(QObject *watched) const
{
    for (QObject *o = watched; o && o != this; o = o->parent())
        for (QWidget *control : tabOrder())
            if (o == control)
                return control;
    return nullptr;
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (QWidget *control = controlOf(watched))
            showDefaultButton(control);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget *control = controlOf(watched);
    if (!control)
        return false;

    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool pushButton =
        control == BitBtn1 || control == Button1 || control == Button2 || control == Button3;
    const bool groupBox = control == GroupBox1 || control == GroupBox2;

    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        moveFocus(control, key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier), true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With Shift, Ctrl or Alt held, Enter clicks nothing; a push button would click itself on
        // it whatever is held, so the key goes no further. The description pane takes it as ever.
        if (modifiers != Qt::NoModifier)
            return control != Memo1;
        if (pushButton)
            static_cast<QPushButton *>(control)->click();
        else if (control != Memo1)
            BitBtn1->click();
        // Memo1 takes Enter and, being read only, does nothing with it.
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if ((modifiers & Qt::AltModifier) || !(pushButton || groupBox))
            return false;
        moveFocus(control, key->key() == Qt::Key_Right || key->key() == Qt::Key_Down, false);
        return true;
    default:
        return false;
    }
}

void TMainForm::moveFocus(QWidget *from, bool forward, bool tabStopsOnly)
{
    const QList<QWidget *> &order = tabOrder();
    const qsizetype size = order.size();
    qsizetype index = order.indexOf(from);
    if (index < 0)
        index = forward ? size - 1 : 0;
    for (qsizetype step = 1; step <= size; ++step) {
        QWidget *candidate = order[((index + (forward ? step : -step)) % size + size) % size];
        if (tabStopsOnly && !(candidate->focusPolicy() & Qt::TabFocus))
            continue;
        if (!candidate->isVisibleTo(this) || !candidate->isEnabled())
            continue;
        candidate->setFocus(tabStopsOnly ? (forward ? Qt::TabFocusReason : Qt::BacktabFocusReason)
                                         : Qt::OtherFocusReason);
        return;
    }
}

// Keeps one of the four buttons as default: a focused Button1, Button2 or Button3 takes the mark,
// and any other focus gives it to BitBtn1.
void TMainForm::showDefaultButton(QWidget *focused)
{
    const bool other = focused == Button1 || focused == Button2 || focused == Button3;
    Button1->setDefault(focused == Button1);
    Button2->setDefault(focused == Button2);
    Button3->setDefault(focused == Button3);
    BitBtn1->setDefault(!other);
}
