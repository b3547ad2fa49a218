#pragma once

#include <array>
#include <string>

#include <QPointer>

#include "frame/tform.h"
#include "content/database.h"
#include "content/textfile.h"

class QGroupBox;
class QPushButton;
class TBitBtn;
class TClock;
class THints;
class TImage;
class TListBox;
class TMediaPlayer;
class TMemo;
class TSearch;

/// The country names of the catalogue, slots 1 to 32, each exactly as read (Windows-1251).
class TCountryNames {
public:
    static constexpr int Slots = CountrySlots;

    std::string &operator[](int slot) { return m_slots.at(static_cast<std::size_t>(slot - 1)); }
    const std::string &operator[](int slot) const { return m_slots.at(static_cast<std::size_t>(slot - 1)); }

private:
    std::array<std::string, Slots> m_slots;
};

extern TCountryNames CountryNames;

/// The one text-file handle of the main window, open only inside one handler at a time.
extern TextFile DataFile;

/// The main window: the country list, the country page (map, or flag and coat of arms), the
/// description, the anthem player and the buttons that open the other windows and end the program.
class TMainForm : public TForm {
    Q_OBJECT

public:
    TMainForm();
    ~TMainForm() override;

    /// The program's own control classes that the window's layout names.
    static ControlClasses controls();

    // The controls, as the layout names them; set once the layout is loaded.
    TImage *Image1 = nullptr;
    TListBox *ListBox1 = nullptr;
    TBitBtn *BitBtn1 = nullptr;
    TMemo *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    TImage *Image2 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    TImage *Image3 = nullptr;
    TMediaPlayer *MediaPlayer1 = nullptr;

    /// Shows the country of the selected row: map, flag, coat of arms, anthem, description, in
    /// that order; a failing step ends it and leaves the earlier steps' results on view.
    void ListBox1Click(QObject *Sender);
    /// Switches between the map and the flag with the coat of arms.
    void BitBtn1Click(QObject *Sender);
    /// Opens the articles window.
    void Button1Click(QObject *Sender);
    /// Opens the About window.
    void Button2Click(QObject *Sender);
    /// Ends the program.
    void Button3Click(QObject *Sender);

    /// The time source of type-ahead and hints (tests move it by hand).
    void setClock(TClock *clock);

    THints *hints() const { return m_hints; }

    /// The search window (Ctrl+F): made and its index started the first time it is asked for.
    TSearch *search();
    /// The search window if it has been made.
    TSearch *searchIfMade() const { return m_search; }

protected:
    void bindEvents() override;
    void FormCreate(QObject *Sender) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *controlOf(QObject *watched) const;
    void moveFocus(QWidget *from, bool forward, bool tabStopsOnly);
    void showDefaultButton(QWidget *focused);
    /// Tells a screen reader which view the toggle shows now.
    void describeView();
    /// Opens the print dialog for the card of the country of the selected row.
    void printCard();

    THints *m_hints = nullptr;
    TSearch *m_search = nullptr;
};
