#include "frame/layoutxml.h"

#include <algorithm>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

} // namespace

LayoutXml::LayoutXml(QByteArray document) : m_document(std::move(document))
{
    if (m_document.startsWith("\xEF\xBB\xBF")) // a byte-order mark
        m_at = 3;
}

bool LayoutXml::readNextStartElement()
{
    for (;;) {
        switch (next()) {
        case Token::Start:
            return true;
        case Token::Text:
            continue; // text between elements is passed over
        case Token::End:
        case Token::None:
            return false;
        }
    }
}

QString LayoutXml::attribute(QLatin1String name) const
{
    for (const auto &[key, value] : m_attributes)
        if (key == QByteArrayView(name.data(), name.size())) {
            // A value's references were checked when the tag was read.
            QString text;
            Fault unused;
            const qsizetype from = value.data() - m_document.constData();
            decodeText(text, from, from + value.size(), unused);
            return text;
        }
    return {};
}

QString LayoutXml::readElementText()
{
    QString text;
    for (;;) {
        switch (next()) {
        case Token::Text:
            if (!appendText(text, m_textFrom, m_textTo))
                return {};
            continue;
        case Token::End:
            return text;
        case Token::Start:
            fail("Expected character data.");
            return {};
        case Token::None:
            return {};
        }
    }
}

void LayoutXml::skipCurrentElement()
{
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case Token::Start:
            ++depth;
            break;
        case Token::End:
            --depth;
            break;
        case Token::Text:
            break;
        case Token::None:
            return;
        }
    }
}

qsizetype LayoutXml::lineNumber() const
{
    return std::count(m_document.cbegin(), m_document.cbegin() + m_errorAt, '\n') + 1;
}

qsizetype LayoutXml::columnNumber() const
{
    const qsizetype lineStart = m_document.lastIndexOf('\n', m_errorAt - 1) + 1;
    return m_errorAt - lineStart + 1;
}

LayoutXml::Token LayoutXml::next()
{
    if (hasError())
        return Token::None;
    if (m_emptyElement) {
        m_emptyElement = false;
        m_open.pop_back();
        m_rootEnded = m_open.empty();
        return Token::End;
    }
    for (;;) {
        if (m_at >= m_document.size()) {
            if (!m_rootEnded)
                fail("Premature end of document.");
            return Token::None;
        }
        if (m_document[m_at] != '<') {
            // Character data, as it stands; a CDATA section's is marked by its opening.
            const qsizetype end = m_document.indexOf('<', m_at);
            m_textFrom = m_at;
            m_textTo = end < 0 ? m_document.size() : end;
            m_at = m_textTo;
            if (m_open.empty()) {
                const bool blank =
                    std::all_of(m_document.cbegin() + m_textFrom, m_document.cbegin() + m_textTo, isSpace);
                if (!blank) {
                    m_at = m_textFrom;
                    fail(m_rootEnded ? "Extra content at end of document." : "Start tag expected.");
                    return Token::None;
                }
                continue;
            }
            return Token::Text;
        }
        const char after = m_at + 1 < m_document.size() ? m_document[m_at + 1] : '\0';
        if (after == '!' && startsWith("<![CDATA[")) {
            if (m_open.empty()) {
                fail("Start tag expected.");
                return Token::None;
            }
            m_textFrom = m_at;
            const qsizetype end = m_document.indexOf("]]>", m_at);
            if (end < 0) {
                fail("Unterminated CDATA section.");
                return Token::None;
            }
            m_textTo = end + 3;
            m_at = m_textTo;
            return Token::Text;
        }
        if (after == '!' || after == '?') {
            if (!readMarkup())
                return Token::None;
            continue;
        }
        if (after == '/')
            return readEndTag() ? Token::End : Token::None;
        return readStartTag() ? Token::Start : Token::None;
    }
}

bool LayoutXml::readMarkup()
{
    if (startsWith("<!--")) {
        const qsizetype end = m_document.indexOf("-->", m_at + 4);
        if (end < 0) {
            fail("Unterminated comment.");
            return false;
        }
        m_at = end + 3;
        return true;
    }
    if (startsWith("<?")) {
        const qsizetype end = m_document.indexOf("?>", m_at + 2);
        if (end < 0) {
            fail("Unterminated processing instruction.");
            return false;
        }
        const QByteArray instruction = m_document.mid(m_at + 2, end - m_at - 2);
        if (instruction.startsWith("xml ")) {
            // The declaration may name the document's encoding, which must be the one read.
            const qsizetype named = instruction.indexOf("encoding");
            if (named >= 0) {
                qsizetype open = named;
                while (open < instruction.size() && instruction[open] != '"' && instruction[open] != '\'')
                    ++open;
                const qsizetype close =
                    open < instruction.size() ? instruction.indexOf(instruction[open], open + 1) : -1;
                const QByteArray encoding =
                    close < 0 ? QByteArray() : instruction.mid(open + 1, close - open - 1);
                if (encoding.compare("UTF-8", Qt::CaseInsensitive) != 0) {
                    fail("The document's encoding is not UTF-8.");
                    return false;
                }
            }
        }
        m_at = end + 2;
        return true;
    }
    // A document type declaration, before the root element only.
    if (!startsWith("<!DOCTYPE") || !m_open.empty() || m_rootEnded) {
        fail("Unexpected declaration.");
        return false;
    }
    const qsizetype end = m_document.indexOf('>', m_at);
    const qsizetype subset = m_document.indexOf('[', m_at);
    if (end < 0 || (subset >= 0 && subset < end)) {
        fail(end < 0 ? "Premature end of document." : "Internal document type subsets are not supported.");
        return false;
    }
    m_at = end + 1;
    return true;
}

bool LayoutXml::readStartTag()
{
    if (m_rootEnded) {
        fail("Extra content at end of document.");
        return false;
    }
    ++m_at; // '<'
    QByteArrayView element;
    if (!readName(element))
        return false;
    m_attributes.clear();
    for (;;) {
        const qsizetype before = m_at;
        skipSpace();
        if (m_at >= m_document.size()) {
            fail("Premature end of document.");
            return false;
        }
        const char c = m_document[m_at];
        if (c == '>' || c == '/') {
            if (c == '/' && (m_at + 1 >= m_document.size() || m_document[m_at + 1] != '>')) {
                fail("Expected '>'.");
                return false;
            }
            m_emptyElement = c == '/';
            m_at += c == '/' ? 2 : 1;
            break;
        }
        if (m_at == before) {
            fail("Expected whitespace before an attribute.");
            return false;
        }
        QByteArrayView key;
        if (!readName(key))
            return false;
        skipSpace();
        if (m_at >= m_document.size() || m_document[m_at] != '=') {
            fail("Expected '='.");
            return false;
        }
        ++m_at;
        skipSpace();
        if (m_at >= m_document.size() || (m_document[m_at] != '"' && m_document[m_at] != '\'')) {
            fail("Expected a quoted attribute value.");
            return false;
        }
        QByteArrayView value;
        if (!readValue(value, m_document[m_at]))
            return false;
        for (const auto &attribute : m_attributes)
            if (attribute.first == key) {
                fail("Attribute given twice.");
                return false;
            }
        m_attributes.emplace_back(key, value);
    }
    // The name's characters in place of the last one's, without a new string where it fits.
    m_name.resize(element.size());
    QChar *out = m_name.data();
    bool ascii = true;
    for (qsizetype i = 0; i < element.size(); ++i) {
        ascii = ascii && static_cast<unsigned char>(element[i]) < 0x80;
        out[i] = QLatin1Char(element[i]);
    }
    if (!ascii)
        m_name = QString::fromUtf8(element);
    m_open.push_back(element);
    return true;
}

bool LayoutXml::readEndTag()
{
    m_at += 2; // "</"
    QByteArrayView element;
    if (!readName(element))
        return false;
    skipSpace();
    if (m_at >= m_document.size() || m_document[m_at] != '>') {
        fail("Expected '>'.");
        return false;
    }
    if (m_open.empty() || m_open.back() != element) {
        fail("Opening and ending tag mismatch.");
        return false;
    }
    ++m_at;
    m_open.pop_back();
    m_rootEnded = m_open.empty();
    return true;
}

bool LayoutXml::readName(QByteArrayView &name)
{
    const qsizetype from = m_at;
    if (m_at >= m_document.size() || !isNameStart(m_document[m_at])) {
        fail(m_at >= m_document.size() ? "Premature end of document." : "Invalid XML name.");
        return false;
    }
    while (m_at < m_document.size() && isNameChar(m_document[m_at]))
        ++m_at;
    name = QByteArrayView(m_document.constData() + from, m_at - from);
    return true;
}

bool LayoutXml::readValue(QByteArrayView &value, char quote)
{
    const qsizetype from = m_at + 1;
    const qsizetype end = m_document.indexOf(quote, from);
    if (end < 0) {
        fail("Premature end of document.");
        return false;
    }
    const qsizetype open = m_document.indexOf('<', from);
    if (open >= 0 && open < end) {
        m_at = open;
        fail("'<' in an attribute value.");
        return false;
    }
    // The references are checked now, and the value decoded only when it is asked for.
    QString checked;
    const qsizetype amp = m_document.indexOf('&', from);
    if (amp >= 0 && amp < end && !appendText(checked, amp, end))
        return false;
    m_at = end + 1;
    value = QByteArrayView(m_document.constData() + from, end - from);
    return true;
}

bool LayoutXml::appendText(QString &out, qsizetype from, qsizetype to)
{
    Fault fault;
    if (decodeText(out, from, to, fault))
        return true;
    m_at = fault.at;
    fail(fault.what);
    return false;
}

bool LayoutXml::decodeText(QString &out, qsizetype from, qsizetype to, Fault &fault) const
{
    if (to - from >= 12 && m_document[from] == '<') { // a CDATA section
        out += QString::fromUtf8(m_document.constData() + from + 9, to - from - 12);
        return true;
    }
    qsizetype at = from;
    while (at < to) {
        const char *start = m_document.constData() + at;
        const auto *amp =
            static_cast<const char *>(std::memchr(start, '&', static_cast<std::size_t>(to - at)));
        const qsizetype plain = amp ? amp - start : to - at;
        out += QString::fromUtf8(start, plain);
        at += plain;
        if (at < to && !decodeReference(out, at, to, fault))
            return false;
    }
    return true;
}

bool LayoutXml::decodeReference(QString &out, qsizetype &at, qsizetype to, Fault &fault) const
{
    fault.at = at;
    const qsizetype semicolon = m_document.indexOf(';', at);
    if (semicolon < 0 || semicolon >= to || semicolon - at > 12) {
        fault.what = "Unterminated entity reference.";
        return false;
    }
    const QByteArray name = m_document.mid(at + 1, semicolon - at - 1);
    static const std::pair<const char *, char16_t> predefined[] = {
        {"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}};
    for (const auto &[entity, character] : predefined)
        if (name == entity) {
            out += QChar(character);
            at = semicolon + 1;
            return true;
        }
    if (!name.startsWith('#')) {
        fault.what = "Entity not declared.";
        return false;
    }
    bool ok = false;
    const uint code = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    const bool valid = ok && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
        (code >= 0x20 || code == 0x9 || code == 0xA || code == 0xD);
    if (!valid) {
        fault.what = "Invalid character reference.";
        return false;
    }
    const char32_t character = code;
    out += QString::fromUcs4(&character, 1);
    at = semicolon + 1;
    return true;
}

void LayoutXml::skipSpace()
{
    while (m_at < m_document.size() && isSpace(m_document[m_at]))
        ++m_at;
}

bool LayoutXml::startsWith(const char *text) const
{
    const auto length = static_cast<qsizetype>(std::strlen(text));
    return m_document.size() - m_at >= length &&
        std::memcmp(m_document.constData() + m_at, text, static_cast<std::size_t>(length)) == 0;
}

void LayoutXml::fail(const char *what)
{
    if (!hasError()) {
        m_error = QString::fromLatin1(what);
        m_errorAt = std::min(m_at, m_document.size());
    }
}
