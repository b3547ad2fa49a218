// One-line text fields to a screen reader: every kind of boundary answered at every place, the
// words and sentences found, the text edited, a password kept to itself; and the articles list's
// name editor read through the same interface.

#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>

#include "frame/lineeditaccessible.h"
#include "frame/tform.h"
#include "support/textanswers.h"

namespace {

} // namespace

class LineEditAccessibleTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm> m_form;
    QLineEdit *m_edit = nullptr;

    QAccessibleTextInterface *textInterface()
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_edit);
        return accessible ? accessible->textInterface() : nullptr;
    }

private slots:
    void init()
    {
        m_form = std::make_unique<TForm>(); // the program's windows bring the factory
        m_edit = new QLineEdit(m_form.get());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup() { m_form.reset(); }

    void fieldsAreReadByTheProgramsInterface()
    {
        QVERIFY(dynamic_cast<LineEditAccessible *>(QAccessible::queryAccessibleInterface(m_edit)));
        // The name editor of a list (the articles list's) is a line edit of the toolkit's own kind.
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Горы мира.txt ")));
        QStyledItemDelegate delegate;
        QWidget *editor = delegate.createEditor(m_form.get(), QStyleOptionViewItem(), model.index(0, 0));
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        delegate.setEditorData(editor, model.index(0, 0));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(dynamic_cast<LineEditAccessible *>(accessible));
        int start = -2, end = -2;
        QCOMPARE(accessible->textInterface()->textAtOffset(-1, QAccessible::SentenceBoundary, &start, &end),
                 QStringLiteral("Горы мира.txt "));
    }

    void everyPlaceIsAnswered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one space") << QStringLiteral(" ");
        QTest::newRow("ends in a space") << QStringLiteral("Статья о горах. Вторая часть ");
        QTest::newRow("leading NUL") << QString(QChar(0)) + QStringLiteral("abc def. ");
        QTest::newRow("a long word") << QString(5000, QChar(0x0436));
    }

    void everyPlaceIsAnswered()
    {
        QFETCH(QString, text);
        m_edit->setText(text);
        QAccessibleTextInterface *textInterface = this->textInterface();
        QVERIFY(textInterface);
        const int length = textInterface->characterCount();
        QCOMPARE(length, int(text.size()));
        QCOMPARE(textInterface->text(0, length), text);
        for (int offset = 0; offset <= length; ++offset) {
            for (const auto kind : EveryBoundaryKind) {
                for (int step = -1; step <= 1; ++step) {
                    const QString fault = boundaryAnswerFault(textInterface, offset, kind, step);
                    QVERIFY2(fault.isEmpty(), qPrintable(fault));
                }
            }
        }
    }

    void wordsAndSentencesAreFound_data()
    {
        QTest::addColumn<int>("offset"); // -1: the text's end
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("start");
        const int word = QAccessible::WordBoundary, sentence = QAccessible::SentenceBoundary;
        // "Альпы и озёра. Столица — Вена. "
        QTest::newRow("word at 2") << 2 << word << 0 << QStringLiteral("Альпы ") << 0;
        QTest::newRow("word after") << 6 << word << 1 << QStringLiteral("озёра. ") << 8;
        QTest::newRow("word after the full stop") << 13 << word << 1 << QStringLiteral("Столица — ") << 15;
        QTest::newRow("word before the end") << -1 << word << -1 << QStringLiteral("Столица — ") << 15;
        QTest::newRow("sentence at the end")
            << -1 << sentence << 0 << QStringLiteral("Столица — Вена. ") << 15;
        QTest::newRow("sentence before the end")
            << -1 << sentence << -1 << QStringLiteral("Альпы и озёра. ") << 0;
        QTest::newRow("no sentence after the end") << -1 << sentence << 1 << QString() << -1;
        QTest::newRow("the line is the whole text") << 3 << int(QAccessible::LineBoundary) << 0
                                                    << QStringLiteral("Альпы и озёра. Столица — Вена. ") << 0;
    }

    void wordsAndSentencesAreFound()
    {
        QFETCH(int, offset);
        QFETCH(int, kind);
        QFETCH(int, step);
        QFETCH(QString, expected);
        QFETCH(int, start);
        m_edit->setText(QStringLiteral("Альпы и озёра. Столица — Вена. "));
        int s = -2, e = -2;
        QCOMPARE(askAround(textInterface(), offset, QAccessible::TextBoundaryType(kind), step, &s, &e),
                 expected);
        QCOMPARE(s, start);
        QCOMPARE(e, start < 0 ? -1 : start + int(expected.size()));
    }

    void textIsEditedUnlessReadOnly()
    {
        m_edit->setText(QStringLiteral("Горы мира"));
        auto *editable = QAccessible::queryAccessibleInterface(m_edit)->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(4, QStringLiteral(" и реки"));
        QCOMPARE(m_edit->text(), QStringLiteral("Горы и реки мира"));
        editable->deleteText(4, 11);
        QCOMPARE(m_edit->text(), QStringLiteral("Горы мира"));
        editable->replaceText(5, 9, QStringLiteral("Европы"));
        QCOMPARE(m_edit->text(), QStringLiteral("Горы Европы"));
        m_edit->setReadOnly(true);
        editable->deleteText(0, 5);
        QCOMPARE(m_edit->text(), QStringLiteral("Горы Европы"));
        QVERIFY(QAccessible::queryAccessibleInterface(m_edit)->state().readOnly);
    }

    void passwordIsNotRead()
    {
        m_edit->setEchoMode(QLineEdit::Password);
        m_edit->setText(QStringLiteral("тайна и ещё"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_edit);
        QVERIFY(accessible->state().passwordEdit);
        QVERIFY(accessible->text(QAccessible::Value).isEmpty());
        QVERIFY(accessible->textInterface()->text(0, 5).isEmpty());
        int start = -2, end = -2;
        QVERIFY(
            accessible->textInterface()->textAtOffset(2, QAccessible::WordBoundary, &start, &end).isEmpty());
        QCOMPARE(start, -1);
    }

    void characterRectCoversTheCharacter()
    {
        m_edit->setText(QStringLiteral("Горы мира"));
        m_edit->resize(300, 30);
        QAccessibleTextInterface *textInterface = this->textInterface();
        for (int offset = 0; offset < 9; ++offset) {
            const QRect rect = textInterface->characterRect(offset);
            QVERIFY(!rect.isEmpty());
            // The character's middle is nearest its own start or end.
            const int at = textInterface->offsetAtPoint(rect.center());
            QVERIFY2(at == offset || at == offset + 1, qPrintable(QString::number(offset)));
        }
        QVERIFY(textInterface->characterRect(9).isEmpty());
    }
};

QTEST_MAIN(LineEditAccessibleTest)
#include "lineeditaccessible_test.moc"
