#pragma once
#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <vector>

class QFont;
class QIODevice;

// A PDF of A4 pages, written as it goes: a page's content leaves memory when
// the page ends. Text is set in Type 3 fonts made of the outlines of the
// glyphs used (only those), each mapped back to the exact characters written,
// so that searching and copying from the PDF give the diary's text: digits,
// ideographs that share a radical's glyph, and characters outside the BMP
// included. Glyphs are placed by their advance widths, without shaping.
class PdfDocument
{
public:
    static constexpr qreal kPageWidth = 595.2756; // A4, in points
    static constexpr qreal kPageHeight = 841.8898;

    PdfDocument(QIODevice &out, const QString &title);

    // A typeface: the font's outlines, and those of fallbacks for what it lacks.
    int addFace(const QFont &font);
    qreal lineHeight(int face, qreal size) const;
    qreal ascent(int face, qreal size) const;
    // The advance of one character (a code point) in points.
    qreal advance(int face, char32_t character, qreal size);

    void beginPage();
    // Text on one line, its top at y (points from the page's top edge).
    void drawText(int face, qreal size, qreal x, qreal y, QStringView text);
    void drawLine(qreal x1, qreal y1, qreal x2, qreal y2, qreal width);
    // The page's number and the document's page count, known only at the
    // end: `format` ("%1 / %2 ページ") with both, its right end at `right`,
    // its top at y. The words are written by finish(), in a form the page
    // shows in that place.
    void drawPageNumber(int face, qreal size, qreal right, qreal y, const QString &format);
    void endPage();
    int pageCount() const { return int(m_pages.size()); }

    // Writes the fonts, the page tree and the cross references; false when
    // anything could not be written.
    bool finish();

private:
    struct Glyph {
        int raw = 0;        // which of m_raws draws it
        quint32 index = 0;  // glyph in that font
        char32_t character = 0;
        qreal width = 0;    // in thousandths of the size
        int font = -1;      // Type 3 font, and its code there, once used
        int code = 0;
    };
    struct Face {
        std::vector<int> raws; // the font, then fallbacks
        std::vector<int> bmp;  // into m_glyphs by character, -1 until first used
        QHash<char32_t, int> beyond; // the same, outside the BMP
    };
    struct Type3Font {
        std::vector<int> glyphs; // by code
    };

    int glyphFor(int face, char32_t character);
    void use(Glyph &glyph);
    int rawFor(const QFont &font);
    int newObject();
    void beginObject(int id);
    void write(const QByteArray &bytes);
    void writeStream(int id, const QByteArray &dictionary, const QByteArray &data, bool compress);
    void writeType3Font(int index);
    QByteArray glyphProcedure(const Glyph &glyph) const;

    QIODevice &m_out;
    bool m_ok = true;
    qint64 m_written = 0;
    std::vector<qint64> m_offsets; // by object number, from 1
    std::vector<int> m_pages;
    std::vector<int> m_fontIds;
    QByteArray m_content; // of the page being made
    QString m_title;
    std::vector<QRawFont> m_raws;
    std::vector<Face> m_faces;
    std::vector<Glyph> m_glyphs;
    std::vector<Type3Font> m_type3;
    std::vector<QByteArray> m_fontNames; // "/F0 " and so on
    struct PageNumber {
        int form;
        int face;
        qreal size;
        qreal right;
        qreal y;
        QString format;
        int page;
    };
    std::vector<PageNumber> m_pageNumbers;
    void writePageNumbers();
};
