#pragma once

#include "frame/tform.h"
#include "search/searchindex.h"

class QLabel;
class QLineEdit;
class TMainForm;
class TResultList;

/// The search window: one query field and the places found, as the user types, over the
/// catalogue's names, the descriptions and the articles. A tool window of its own beside the main
/// window, which stays usable while it is open; it is enabled while the main window is and no
/// box is up. Made the first time it is asked for (Ctrl+F in the main window), which starts the
/// index; each later opening brings the index up to date. Closing only hides it, with its query.
class TSearch : public TForm {
    Q_OBJECT

public:
    explicit TSearch(TMainForm *main);
    ~TSearch() override;

    static ControlClasses controls();

    /// Shows the window, or brings it to the front, with the focus in its field and the query
    /// selected.
    void Open();

    /// Selects the next (or previous) word of the query in the description on view, wrapping
    /// round its ends.
    void moveToHit(bool forward);

    /// Acts on a row: shows the country, or opens the article.
    void choose(int row);

    const SearchIndex &index() const { return m_index; }

    // The controls, as the layout names them.
    QLineEdit *Edit1 = nullptr;
    QLabel *Label1 = nullptr;
    TResultList *ListView1 = nullptr;

protected:
    void bindEvents() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void runQuery();
    void showStatus();
    void followMainForm();
    void placeBesideMainForm();

    TMainForm *m_main;
    SearchIndex m_index;
    bool m_blocked = false; // a modal box is up
    bool m_placed = false;
};
