#pragma once

#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QString>

#include "search/searchindex.h"

/// The rows of the search window's list: one a place found, and a last line that says what is
/// not shown («и ещё N») or that nothing was found.
class ResultModel : public QAbstractListModel {
    Q_OBJECT

public:
    /// The snippet of a place's row, rich text (matched words in <b>…</b>).
    static constexpr int SnippetRole = Qt::UserRole + 1;
    /// Whether a row is a place (true) or a line of its own.
    static constexpr int PlaceRole = Qt::UserRole + 2;

    using QAbstractListModel::QAbstractListModel;

    void setResults(SearchResults results, const QString &query);
    const SearchResults &results() const { return m_results; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString lastLine() const;

    SearchResults m_results;
    bool m_queried = false;
    mutable std::vector<std::optional<QString>> m_snippets; // made when a row is first shown
};

/// The search window's result list: each place in two lines, where it is and its snippet with
/// the matched words in bold. Enter or a double-click on a place reports it; Up on the first row
/// goes back to where the user typed.
class TResultList : public QListView {
    Q_OBJECT

public:
    explicit TResultList(QWidget *parent = nullptr);

    void setResults(SearchResults results, const QString &query);
    const SearchResults &results() const { return m_model->results(); }
    /// The place of a row; nullptr for the last line or a row that is not there.
    const SearchHit *hitAt(int row) const;
    /// The row of the current place, -1 when there is none.
    int currentRow() const;
    /// Makes the first place the current row.
    void selectFirst();

signals:
    /// A place was chosen: Enter or a double-click on its row.
    void chosen(int row);
    /// Up was pressed on the first row.
    void leftAtTop();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ResultModel *m_model;
};

/// The plain text of a snippet (its marks and escapes taken out), as a screen reader reads it.
QString snippetPlainText(const QString &snippet);
