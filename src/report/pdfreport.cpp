// The report as a PDF: laid out line by line straight onto the pages, each
// entry read when its turn comes, so that time and memory follow the pages
// written, not the diary's size.
#include "report.h"

#include "pdfdocument.h"

namespace {
constexpr qreal kMargin = 15 / 25.4 * 72; // 15 mm
constexpr qreal kGapAfterEntry = 1.2;     // in lines of body text

// Characters that never begin a line: they stay at the end of the one before.
bool closing(char32_t c)
{
    static const QString kClosing = QStringLiteral("、。，．・：；？！ー）」』】〕〉》’”ゝゞヽヾ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ.,;:!?)]}");
    return c < 0x10000 && kClosing.contains(QChar(char16_t(c)));
}

// Letters and digits of scripts that break lines between words, not between characters.
bool wordCharacter(char32_t c)
{
    return c < 0x2E80 && QChar::isLetterOrNumber(c);
}

char32_t characterAt(QStringView text, qsizetype i, int *length)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *length = 1;
    return text[i].unicode();
}

class PdfPages
{
public:
    PdfPages(PdfDocument &pdf, const QString &header) : m_pdf(pdf), m_header(header) {}

    int addFace(const QFont &font) { return m_pdf.addFace(font); }
    void setHeaderFace(int face, qreal size)
    {
        m_headerFace = face;
        m_headerSize = size;
    }
    int page() const { return m_page; }

    // Breaks a paragraph into lines no wider than the page: between any two
    // ideographs, between words in Latin text, never before closing punctuation.
    void paragraph(int face, qreal size, QStringView text)
    {
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const qreal width = PdfDocument::kPageWidth - 2 * kMargin;
        qsizetype start = 0;
        qsizetype lastBreak = -1; // where a line may end, after a blank or an ideograph
        qreal used = 0;
        char32_t previous = 0;
        for (qsizetype i = 0; i < text.size();) {
            int length = 1;
            const char32_t c = characterAt(text, i, &length);
            const qreal advance = m_pdf.advance(face, c, size);
            if (used + advance > width && i > start && !closing(c)) {
                qsizetype end = i;
                if (wordCharacter(c) && wordCharacter(previous) && lastBreak > start)
                    end = lastBreak;
                line(face, size, text.mid(start, end - start));
                start = end;
                used = 0;
                for (qsizetype j = start; j < i;) {
                    int n = 1;
                    used += m_pdf.advance(face, characterAt(text, j, &n), size);
                    j += n;
                }
            }
            used += advance;
            i += length;
            previous = c;
            if (!wordCharacter(c))
                lastBreak = i;
        }
        line(face, size, text.mid(start));
    }

    // Text of any length: its paragraphs, one after another.
    void text(int face, qreal size, QStringView text)
    {
        qsizetype from = 0;
        while (true) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
            paragraph(face, size, text.mid(from, end < 0 ? -1 : end - from));
            if (end < 0)
                break;
            from = end + 1;
        }
    }

    void gap(qreal height) { m_y += height; }

    void finishPage()
    {
        if (m_page > 0)
            m_pdf.endPage();
    }

private:
    void line(int face, qreal size, QStringView text)
    {
        const qreal height = m_pdf.lineHeight(face, size);
        if (m_page == 0 || (m_y + height > PdfDocument::kPageHeight - kMargin && m_y > m_top))
            newPage();
        m_pdf.drawText(face, size, kMargin, m_y, text);
        m_y += height;
    }

    void newPage()
    {
        finishPage();
        m_pdf.beginPage();
        ++m_page;
        const qreal height = m_pdf.lineHeight(m_headerFace, m_headerSize);
        m_pdf.drawText(m_headerFace, m_headerSize, kMargin, kMargin, m_header);
        m_pdf.drawPageNumber(m_headerFace, m_headerSize, PdfDocument::kPageWidth - kMargin, kMargin,
                             QStringLiteral("%1 / %2 ページ"));
        m_pdf.drawLine(kMargin, kMargin + height * 1.3, PdfDocument::kPageWidth - kMargin, kMargin + height * 1.3, 0.5);
        m_top = kMargin + height * 2;
        m_y = m_top;
    }

    PdfDocument &m_pdf;
    QString m_header;
    int m_headerFace = 0;
    qreal m_headerSize = 9;
    int m_page = 0;
    qreal m_top = 0;
    qreal m_y = 0;
};
} // namespace

bool Report::writePdf(QIODevice &out, const Progress &progress)
{
    PdfDocument pdf(out, title());
    PdfPages pages(pdf, pageHeader());
    const int heading = pages.addFace(m_headingFont);
    const int small = pages.addFace(m_smallFont);
    const int body = pages.addFace(m_bodyFont);
    pages.setHeaderFace(small, m_smallFont.pointSizeF());
    const qreal gap = pdf.lineHeight(body, m_bodyFont.pointSizeF()) * kGapAfterEntry;
    if (entryCount() == 0)
        pages.text(small, m_smallFont.pointSizeF(), QString()); // the header alone
    for (int i = 0; i < entryCount(); ++i) {
        const EntryText entry = entryText(i);
        pages.text(heading, m_headingFont.pointSizeF(), entry.heading);
        if (!entry.keys.isEmpty())
            pages.text(small, m_smallFont.pointSizeF(), entry.keys);
        pages.text(body, m_bodyFont.pointSizeF(), entry.text);
        pages.gap(gap);
        if (progress && !progress(pages.page(), i + 1))
            return false;
    }
    pages.finishPage();
    return pdf.finish();
}
