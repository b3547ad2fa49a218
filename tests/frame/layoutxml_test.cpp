// The layouts' XML reader: what it reads of well-formed documents, walked beside the toolkit's
// own XML reader over every layout, and the faults it stops at.

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

#include "frame/layoutxml.h"

using namespace Qt::StringLiterals;

namespace {

/// An element as the toolkit's reader gives it: its attributes, its text when it has no
/// elements inside, and its elements.
struct Element {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    QString text;
    std::vector<std::unique_ptr<Element>> children;
};

std::unique_ptr<Element> readWithToolkit(QXmlStreamReader &xml)
{
    auto element = std::make_unique<Element>();
    element->name = xml.name().toString();
    for (const QXmlStreamAttribute &attribute : xml.attributes())
        element->attributes.emplace_back(attribute.name().toString(), attribute.value().toString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            element->children.push_back(readWithToolkit(xml));
        else if (xml.isCharacters())
            element->text += xml.text();
        else if (xml.isEndElement())
            break;
    }
    return element;
}

/// Walks the layout reader's XML along the element the toolkit read: the same names, the same
/// attribute values, the same text of every element without elements inside.
void walkAlong(LayoutXml &xml, const Element &expected, const QString &path)
{
    const QString here = path + u'/' + expected.name;
    QCOMPARE(xml.name().toString(), expected.name);
    for (const auto &[key, value] : expected.attributes)
        QVERIFY2(xml.attribute(QLatin1String(key.toLatin1())) == value, qPrintable(here + u" @"_s + key));
    if (expected.children.empty()) {
        QCOMPARE(xml.readElementText(), expected.text);
        return;
    }
    for (const auto &child : expected.children) {
        QVERIFY2(xml.readNextStartElement(), qPrintable(here + u": "_s + xml.errorString()));
        walkAlong(xml, *child, here);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(!xml.readNextStartElement(), qPrintable(here + u": an element too many"_s));
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

} // namespace

class LayoutXmlTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheToolkitsReader_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QString source = QStringLiteral(STRANARIUM_SOURCE_DIR);
        for (const QString &folder :
             {u"resources/layouts"_s, u"tests/support/layouts"_s, u"tests/frame/layouts"_s}) {
            const QDir dir(source + u'/' + folder);
            for (const QString &name : dir.entryList({u"*.ui"_s}, QDir::Files, QDir::Name)) {
                if (name == u"TTESTTRUNCATED.ui")
                    continue; // not well formed
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QTest::newRow(qPrintable(name)) << file.readAll();
            }
        }
        QTest::newRow("the rest of XML") << QByteArray(
            "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE ui>\n<!-- a comment -->\n"
            "<ui a=\"1 &lt; 2\" b='it&apos;s &#x41;&#66;'>\n"
            "  <empty/><empty x=\"y\" />\n"
            "  <t>x &amp; y<!-- not text --> &#1057;&#x442;&#x440;&#1072;&#1085;&#1072;<?pi data?>"
            "<![CDATA[<not markup> & ]]>end</t>\n"
            "  <nest><in>Привет</in><in></in></nest>\n"
            "</ui>\n<!-- after -->\n");
    }

    void readsAsTheToolkitsReader()
    {
        QFETCH(QByteArray, document);
        QXmlStreamReader toolkit(document);
        QVERIFY(toolkit.readNextStartElement());
        const std::unique_ptr<Element> root = readWithToolkit(toolkit);
        QVERIFY2(!toolkit.hasError(), qPrintable(toolkit.errorString()));

        LayoutXml xml(document);
        QVERIFY2(xml.readNextStartElement(), qPrintable(xml.errorString()));
        walkAlong(xml, *root, QString());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!xml.readNextStartElement());
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }

    // Skipping an element passes over all it holds, however deep.
    void skipsAWholeElement()
    {
        LayoutXml xml("<ui><skip><a><b/>text<c>more</c></a></skip><next/></ui>");
        QVERIFY(xml.readNextStartElement());
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), u"skip");
        xml.skipCurrentElement();
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), u"next");
        QVERIFY(!xml.hasError());
    }

    void faultsStopTheReading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::newRow("empty") << QByteArray() << u"Premature end of document."_s << 1 << 1;
        QTest::newRow("ends in a tag")
            << QByteArray("<ui>\n<a b=") << u"Expected a quoted attribute value."_s << 2 << 6;
        QTest::newRow("ends before the root closes")
            << QByteArray("<ui><a>x</a>") << u"Premature end of document."_s << 1 << 13;
        QTest::newRow("mismatched end")
            << QByteArray("<ui><a></b></ui>") << u"Opening and ending tag mismatch."_s << 1 << 11;
        QTest::newRow("undeclared entity")
            << QByteArray("<ui><a>&nbsp;</a></ui>") << u"Entity not declared."_s << 1 << 8;
        QTest::newRow("bad character reference")
            << QByteArray("<ui><a>&#0;</a></ui>") << u"Invalid character reference."_s << 1 << 8;
        QTest::newRow("unterminated comment")
            << QByteArray("<ui><!-- x </ui>") << u"Unterminated comment."_s << 1 << 5;
        QTest::newRow("markup in an attribute")
            << QByteArray("<ui a=\"<\"/>") << u"'<' in an attribute value."_s << 1 << 8;
        QTest::newRow("attribute twice")
            << QByteArray("<ui a='1' a='2'/>") << u"Attribute given twice."_s << 1 << 16;
        QTest::newRow("text before the root") << QByteArray("x<ui/>") << u"Start tag expected."_s << 1 << 1;
        QTest::newRow("element after the root")
            << QByteArray("<ui/><ui/>") << u"Extra content at end of document."_s << 1 << 6;
        QTest::newRow("element inside text")
            << QByteArray("<ui><a>x<b/></a></ui>") << u"Expected character data."_s << 1 << 13;
        QTest::newRow("another encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ui/>")
            << u"The document's encoding is not UTF-8."_s << 1 << 1;
        QTest::newRow("bad name") << QByteArray("<ui><1/></ui>") << u"Invalid XML name."_s << 1 << 6;
    }

    void faultsStopTheReading()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);
        QFETCH(int, line);
        QFETCH(int, column);
        LayoutXml xml(document);
        // Walked as the layout reader walks: into every element, the text of <a>.
        std::vector<int> depth{0};
        for (int steps = 0; steps < 100 && !xml.hasError(); ++steps) {
            if (xml.readNextStartElement()) {
                if (xml.name() == u"a")
                    xml.readElementText();
                else
                    depth.push_back(0);
            } else if (depth.size() > 1) {
                depth.pop_back();
            } else {
                break;
            }
        }
        QVERIFY(xml.hasError());
        QCOMPARE(xml.errorString(), reason);
        QCOMPARE(xml.lineNumber(), line);
        QCOMPARE(xml.columnNumber(), column);
        QVERIFY(!xml.readNextStartElement()); // nothing more is read
    }
};

QTEST_MAIN(LayoutXmlTest)
#include "layoutxml_test.moc"
