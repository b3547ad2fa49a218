#include "card/countrycard.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QUrl>

namespace {

// The layout's lengths are in the pixels of a 96-dpi screen, which the document turns into the
// device's own: a picture pixel is printed as large as the main window shows it.
constexpr qreal ScreenDpi = 96;
constexpr qreal GapPx = 12;
constexpr qreal BodyPointSize = 11;
constexpr qreal TitlePointSize = 20;
constexpr qreal HeadingPointSize = 12;
constexpr qreal FooterPointSize = 9;

QFont cardFont(qreal pointSize, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Serif"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

class CardDocument {
public:
    CardDocument(const CountryCard &card, QPagedPaintDevice &device, QSizeF page);

    QTextDocument &document() { return m_doc; }

private:
    void paragraph(const QString &text, const QFont &font, qreal topMarginPx = 0);
    /// The picture's size on the card: its own, made smaller only where the page is too small,
    /// always in its own proportions.
    QSizeF fitted(const QImage &image) const;
    QTextImageFormat picture(const QImage &image, const QString &id);

    QTextDocument m_doc;
    QTextCursor m_cursor;
    QSizeF m_pagePx; ///< the text area of a page, in 96-dpi pixels
};

CardDocument::CardDocument(const CountryCard &card, QPagedPaintDevice &device, QSizeF page) : m_cursor(&m_doc)
{
    m_doc.documentLayout()->setPaintDevice(&device);
    m_doc.setDocumentMargin(0);
    m_doc.setDefaultFont(cardFont(BodyPointSize));
    m_doc.setPageSize(page);
    m_pagePx = page * (ScreenDpi / device.logicalDpiY());

    // The first block is the document's own.
    m_cursor.setCharFormat([] {
        QTextCharFormat format;
        format.setFont(cardFont(TitlePointSize, true));
        return format;
    }());
    m_cursor.insertText(card.name);
    for (const QString &line : card.missing)
        paragraph(line, cardFont(BodyPointSize), line == card.missing.first() ? GapPx : 0);

    const QFont heading = cardFont(HeadingPointSize, true);
    if (!card.map.isNull()) {
        paragraph(QStringLiteral("Карта"), heading, GapPx);
        paragraph(QString(), cardFont(BodyPointSize));
        m_cursor.insertImage(picture(card.map, QStringLiteral("map")));
    }
    // The flag and the coat of arms side by side on one line, as the main window shows them, or
    // one under the other where the page is too narrow for both; a line is never cut by a page.
    if (!card.flag.isNull() || !card.arms.isNull()) {
        paragraph(card.flag.isNull()       ? QStringLiteral("Герб")
                      : card.arms.isNull() ? QStringLiteral("Флаг")
                                           : QStringLiteral("Флаг и герб"),
                  heading, GapPx);
        paragraph(QString(), cardFont(BodyPointSize));
        if (!card.flag.isNull())
            m_cursor.insertImage(picture(card.flag, QStringLiteral("flag")));
        if (!card.flag.isNull() && !card.arms.isNull())
            m_cursor.insertText(QStringLiteral("    "));
        if (!card.arms.isNull())
            m_cursor.insertImage(picture(card.arms, QStringLiteral("arms")));
    }
    if (card.hasDescription) {
        paragraph(QStringLiteral("Описание"), heading, GapPx);
        paragraph(card.description, cardFont(BodyPointSize));
    }
    paragraph(QStringLiteral("Странарий, база данных: ") + card.databaseFolder, cardFont(FooterPointSize),
              GapPx * 2);
}

void CardDocument::paragraph(const QString &text, const QFont &font, qreal topMarginPx)
{
    QTextBlockFormat block;
    block.setTopMargin(topMarginPx);
    QTextCharFormat chars;
    chars.setFont(font);
    m_cursor.insertBlock(block, chars);
    m_cursor.insertText(text);
}

QSizeF CardDocument::fitted(const QImage &image) const
{
    // A caption's line stays on the picture's page.
    const QSizeF room(m_pagePx.width(), m_pagePx.height() - 3 * GapPx);
    const QSizeF own = image.size();
    const qreal shrink = std::min({qreal(1), room.width() / own.width(), room.height() / own.height()});
    return own * shrink;
}

QTextImageFormat CardDocument::picture(const QImage &image, const QString &id)
{
    const QUrl name(QStringLiteral("card:") + id);
    m_doc.addResource(QTextDocument::ImageResource, name, QVariant(image));
    const QSizeF size = fitted(image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(std::max<qreal>(1, size.width()));
    format.setHeight(std::max<qreal>(1, size.height()));
    format.setVerticalAlignment(QTextCharFormat::AlignTop);
    return format;
}

} // namespace

QPageLayout cardPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

int printCountryCard(const CountryCard &card, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Pictures keep every pixel: a map compressed as a photograph would blur its lines and names.
    painter.setRenderHint(QPainter::LosslessImageRendering);

    const qreal dpi = device.logicalDpiY();
    const QSizeF area = device.pageLayout().paintRectPixels(qRound(dpi)).size();
    const QFont footerFont = cardFont(FooterPointSize);
    const qreal footer = 2 * QFontMetricsF(footerFont, &device).height();
    const QSizeF page(area.width(), area.height() - footer);

    CardDocument layout(card, device, page);
    QTextDocument &doc = layout.document();
    const int pages = doc.pageCount();
    const QPageRanges ranges = device.pageRanges();

    // Line by line, in one pass: a line belongs to the page it begins on. Drawing the whole
    // document through a clip would put the text of the lines beyond the clip into the page too,
    // unseen but found by a search and copied with the page's text.
    const auto printed = [&](int number) { return ranges.isEmpty() || ranges.contains(number); };
    bool begun = false;
    const auto begin = [&](int number) {
        if (!printed(number))
            return;
        if (begun)
            device.newPage();
        begun = true;
    };
    const auto finish = [&](int number) {
        if (!printed(number))
            return;
        painter.setFont(footerFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, page.height(), page.width(), footer), Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("Страница %1 из %2").arg(number).arg(pages));
    };
    int current = 1;
    begin(current);
    painter.setPen(Qt::black);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        const QPointF origin = lines->position();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int number = std::clamp(int((origin.y() + line.y() + 0.5) / page.height()) + 1, 1, pages);
            while (current < number) {
                finish(current);
                begin(++current);
                painter.setPen(Qt::black);
            }
            if (printed(current))
                line.draw(&painter, origin - QPointF(0, (current - 1) * page.height()));
        }
    }
    while (current < pages) {
        finish(current);
        begin(++current);
    }
    finish(current);
    painter.end();
    return pages;
}

QString writeCountryCardPdf(const CountryCard &card, const QString &target)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    {
        QPdfWriter writer(&file);
        writer.setTitle(card.name);
        writer.setCreator(QStringLiteral("Странарий"));
        writer.setPageLayout(cardPageLayout());
        if (printCountryCard(card, writer) == 0) {
            file.cancelWriting();
            return QStringLiteral("the PDF could not be drawn");
        }
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
