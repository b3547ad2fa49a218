#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// Reads the XML that window layouts are written in, element by element, the way the layout
/// reader walks it (a subset of QXmlStreamReader's pull interface, at a fraction of its cost):
/// elements and their attributes, text with character references and the five predefined
/// entities, CDATA sections, comments, processing instructions, and a document type declaration
/// without an internal subset. The document is UTF-8.
///
/// Faults of the XML (an unclosed or mismatched element, a malformed tag or reference, an end
/// before the root element is closed) stop the reading: every read returns false or nothing from
/// then on, hasError() is true and errorString() says what, at lineNumber() and columnNumber().
class LayoutXml {
public:
    explicit LayoutXml(QByteArray document);

    /// Reads on to the next element that starts inside the current one: true when one starts;
    /// false, having read past it, when the current element ends first, or on a fault.
    bool readNextStartElement();

    /// The name of the element last started.
    QStringView name() const { return m_name; }

    /// The value of an attribute of the element last started, or an empty string.
    QString attribute(QLatin1String name) const;

    /// The text of the element last started, read up to its end; an element inside it is a fault.
    QString readElementText();

    /// Reads past the end of the element last started, whatever it holds.
    void skipCurrentElement();

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    qsizetype lineNumber() const;
    qsizetype columnNumber() const;

private:
    enum class Token { Start, End, Text, None };

    /// What is wrong with a piece of text, and where.
    struct Fault {
        const char *what = nullptr;
        qsizetype at = 0;
    };

    Token next();
    bool readMarkup(); // a comment, a processing instruction or a declaration; false on a fault
    bool readStartTag();
    bool readEndTag();
    bool readName(QByteArrayView &name);
    bool readValue(QByteArrayView &value, char quote);
    bool appendText(QString &out, qsizetype from, qsizetype to); // a fault stops the reading
    bool decodeText(QString &out, qsizetype from, qsizetype to, Fault &fault) const;
    bool decodeReference(QString &out, qsizetype &at, qsizetype to, Fault &fault) const;
    void skipSpace();
    bool startsWith(const char *text) const;
    void fail(const char *what);

    QByteArray m_document;
    qsizetype m_at = 0;
    qsizetype m_errorAt = 0;
    QString m_error;
    std::vector<QByteArrayView> m_open; // the elements started and not yet ended, in the document
    bool m_emptyElement = false;        // the element last started ended in its own tag ("<a/>")
    QString m_name;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> m_attributes; // as written, in the document
    qsizetype m_textFrom = 0, m_textTo = 0;                              // the text token last read
    bool m_rootEnded = false;
};
