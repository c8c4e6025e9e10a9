/*
 * Writes a PDF to the device as it goes, keeping in memory only the open page's content, the glyph
 * tables and the object offsets. Object numbers 1 to 4 are reserved at construction and written
 * last by finish(). Each character drawn becomes a Glyph, looked up per face and kept by
 * character. A glyph gets a code in a Type 3 font only when it is drawn, with up to 256 codes per
 * font. The calls must come as addFace(), then beginPage(), the draw calls and endPage() for each
 * page, then finish() once.
 */
#include "pdfdocument.h"

#include <QFont>
#include <QIODevice>
#include <QPainterPath>
#include <QtEndian>
#include <cmath>

namespace {
// Raw fonts are set to 1000 pixels, so advances and outlines come in thousandths of the size,
// matching each Type 3 font's 0.001 FontMatrix.
constexpr qreal kUnits = 1000; // glyphs are drawn and measured at this size
// Codes are single bytes (codespace <00> to <FF>) written as two hex digits, hence 256 codes per
// font.
constexpr int kCodesPerFont = 256;
// Where the fonts lack a character: ideographs outside the BMP are in the
// serif, symbols in DejaVu.
const char *const kFallbacks[] = {"Noto Sans CJK JP", "Noto Serif CJK JP", "DejaVu Sans"};
// Fixed numbers of the four objects that finish() writes; newObject() hands out numbers from
// kFirstFree up.
constexpr int kCatalog = 1, kPageTree = 2, kResources = 3, kInfo = 4, kFirstFree = 5;

// Trims the two decimals: 12.50 gives "12.5", 3.00 gives "3", and -0.001 rounds to "-0.00", is
// trimmed to "-0" and written "0".
QByteArray number(qreal value)
{
    QByteArray text = QByteArray::number(value, 'f', 2);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// Four upper-case hex digits for each UTF-16 unit: "A" gives "0041", and a character outside the
// BMP gives two units, eight digits.
QByteArray utf16Hex(QStringView text)
{
    QByteArray hex;
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// Characters drawn as nothing when no font has them: marks, joiners,
// variation selectors and controls.
bool invisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control: return true;
    // Variation selectors are taken as invisible whatever their category.
    default: return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    }
}
} // namespace

PdfDocument::PdfDocument(QIODevice &out, const QString &title) : m_out(out), m_title(title)
{
    // Slots for the four reserved objects, filled in when finish() writes them.
    m_offsets.resize(kFirstFree - 1, 0);
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfDocument::rawFor(const QFont &font)
{
    // Equal raw fonts share one slot, so a fallback that is the face's own font, or is used by
    // another face, is loaded once.
    QRawFont raw = QRawFont::fromFont(font);
    raw.setPixelSize(kUnits);
    for (size_t i = 0; i < m_raws.size(); ++i)
        if (m_raws[i] == raw)
            return int(i);
    m_raws.push_back(raw);
    return int(m_raws.size() - 1);
}

int PdfDocument::addFace(const QFont &font)
{
    Face face;
    face.raws.push_back(rawFor(font));
    for (const char *family : kFallbacks) {
        QFont fallback(QString::fromLatin1(family));
        fallback.setWeight(font.weight());
        const int raw = rawFor(fallback);
        // The primary font is not added again if it is also a fallback, and no fallback is listed
        // twice.
        if (std::find(face.raws.begin(), face.raws.end(), raw) == face.raws.end())
            face.raws.push_back(raw);
    }
    // One slot for each BMP code point gives lookup without hashing; characters beyond it go to
    // `beyond`.
    face.bmp.assign(0x10000, -1);
    m_faces.push_back(std::move(face));
    return int(m_faces.size() - 1);
}

qreal PdfDocument::lineHeight(int face, qreal size) const
{
    // Line metrics come from the primary font only, whichever fallback draws a character.
    const QRawFont &raw = m_raws[m_faces[face].raws.front()];
    return (raw.ascent() + raw.descent() + raw.leading()) / kUnits * size;
}

qreal PdfDocument::ascent(int face, qreal size) const
{
    return m_raws[m_faces[face].raws.front()].ascent() / kUnits * size;
}

// Cached by character, not by glyph index, so two characters drawn with one glyph keep separate
// codes and map back to their own text.
int PdfDocument::glyphFor(int face, char32_t character)
{
    Face &f = m_faces[face];
    if (character < 0x10000 && f.bmp[character] >= 0)
        return f.bmp[character];
    if (const auto found = f.beyond.constFind(character); found != f.beyond.constEnd())
        return *found;
    Glyph glyph;
    glyph.character = character;
    // If no font supports the character, the primary font draws whatever glyph it gives (index 0
    // when it has none).
    glyph.raw = f.raws.front();
    const bool tab = character == U'\t';
    for (int raw : f.raws) {
        // A tab is never looked up; it becomes a blank advance four spaces wide.
        if (!tab && m_raws[raw].supportsCharacter(character)) {
            glyph.raw = raw;
            break;
        }
    }
    const QRawFont &raw = m_raws[glyph.raw];
    const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&character, 1));
    glyph.index = indexes.isEmpty() ? 0 : indexes.front();
    if (tab) {
        glyph.index = raw.glyphIndexesForString(QStringLiteral(" ")).value(0);
        glyph.width = raw.advancesForGlyphIndexes({glyph.index}, QRawFont::UseDesignMetrics).value(0).x() * 4;
        glyph.index = 0;
        glyph.raw = -1; // drawn as nothing
    } else if (glyph.index == 0 && invisible(character)) {
        glyph.raw = -1;
    } else {
        glyph.width = raw.advancesForGlyphIndexes({glyph.index}, QRawFont::UseDesignMetrics).value(0).x();
    }
    m_glyphs.push_back(glyph);
    const int index = int(m_glyphs.size() - 1);
    // Store where the glyph was put, so that later calls for the character find it.
    if (character < 0x10000)
        f.bmp[character] = index;
    else
        f.beyond.insert(character, index);
    return index;
}

qreal PdfDocument::advance(int face, char32_t character, qreal size)
{
    return m_glyphs[glyphFor(face, character)].width / kUnits * size;
}

void PdfDocument::use(Glyph &glyph)
{
    // A glyph keeps its first font and code; later uses write the same code.
    if (glyph.font >= 0)
        return;
    // A new font is started when none exists or the last one holds 256 codes; its name is pushed
    // in the same step, so m_fontNames[i] names m_type3[i].
    if (m_type3.empty() || m_type3.back().glyphs.size() == kCodesPerFont) {
        m_fontNames.push_back("/F" + QByteArray::number(qulonglong(m_type3.size())) + ' ');
        m_type3.emplace_back();
    }
    glyph.font = int(m_type3.size() - 1);
    glyph.code = int(m_type3.back().glyphs.size());
    // The glyph's position in m_glyphs comes from its address, so `glyph` must be an element of
    // m_glyphs.
    m_type3.back().glyphs.push_back(int(&glyph - m_glyphs.data()));
}

void PdfDocument::beginPage()
{
    m_content.truncate(0); // keeps its room for the next page
}

void PdfDocument::drawText(int face, qreal size, qreal x, qreal y, QStringView text)
{
    if (text.isEmpty())
        return;
    static const char kHex[] = "0123456789ABCDEF";
    // PDF's origin is at the bottom left. Example: y 72, size 10 and an ascent of 880 units give
    // 8.8, and the baseline is 841.8898 - 72 - 8.8 = 761.09.
    const qreal baseline = kPageHeight - y - ascent(face, size);
    m_content += "BT 1 0 0 1 " + number(x) + ' ' + number(baseline) + " Tm ";
    const QByteArray sizeTf = number(size) + " Tf <";
    int font = -1;
    bool open = false;
    for (auto it = text.begin(); it != text.end(); ++it) {
        char32_t c = it->unicode();
        // A surrogate pair is taken as one code point; a lone surrogate goes on as a character of
        // its own.
        if (it->isHighSurrogate() && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        Glyph &glyph = m_glyphs[glyphFor(face, c)];
        use(glyph);
        // A change of font closes the open hex string and selects the new font at the same size.
        if (glyph.font != font) {
            if (open)
                m_content += "> Tj ";
            font = glyph.font;
            m_content += m_fontNames[font];
            m_content += sizeTf;
            open = true;
        }
        // Codes are below 256, so two hex digits always cover one.
        m_content += kHex[glyph.code >> 4];
        m_content += kHex[glyph.code & 15];
    }
    if (open)
        m_content += "> Tj ";
    m_content += "ET\n";
}

void PdfDocument::drawLine(qreal x1, qreal y1, qreal x2, qreal y2, qreal width)
{
    // Both ends are flipped to PDF's upward y; S strokes the path at the given width.
    m_content += number(width) + " w " + number(x1) + ' ' + number(kPageHeight - y1) + " m " + number(x2) + ' '
                 + number(kPageHeight - y2) + " l S\n";
}

void PdfDocument::drawPageNumber(int face, qreal size, qreal right, qreal y, const QString &format)
{
    // The form's object number is reserved now and written by finish(); the page is the one being
    // drawn, since m_pages grows only in endPage().
    const int form = newObject();
    m_pageNumbers.push_back({form, face, size, right, y, format, int(m_pages.size()) + 1});
    m_content += "/N" + QByteArray::number(form) + " Do\n";
}

// Each page's number in a form of its own, now that the count is known; its
// glyphs join the fonts, which are written after.
void PdfDocument::writePageNumbers()
{
    const QByteArray box = "/Type /XObject /Subtype /Form /BBox [0 0 " + number(kPageWidth) + ' ' + number(kPageHeight)
                           + "] /Resources 3 0 R";
    // drawText() writes into m_content, so the open page's content is set aside and put back after
    // the forms.
    QByteArray pageContent;
    std::swap(pageContent, m_content);
    for (const PageNumber &n : m_pageNumbers) {
        // Example: "%1 / %2" on page 3 of 10 gives "3 / 10", right-aligned by taking its summed
        // advances from `right`.
        const QString text = n.format.arg(n.page).arg(m_pages.size());
        qreal width = 0;
        for (const char32_t c : text.toUcs4())
            width += advance(n.face, c, n.size);
        m_content.truncate(0);
        drawText(n.face, n.size, n.right - width, n.y, text);
        writeStream(n.form, ' ' + box, m_content, true);
    }
    std::swap(pageContent, m_content);
}

void PdfDocument::endPage()
{
    // The content stream and page object are written at once; every page shares resources object
    // 3, which finish() fills with all fonts and forms.
    const int content = newObject();
    writeStream(content, {}, m_content, true);
    m_content.truncate(0);
    const int page = newObject();
    beginObject(page);
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(kPageWidth) + ' ' + number(kPageHeight)
          + "] /Resources 3 0 R /Contents " + QByteArray::number(content) + " 0 R >>\nendobj\n");
    m_pages.push_back(page);
}

int PdfDocument::newObject()
{
    // Numbers are the vector's size after the push, so the first is 5; an offset stays 0 until
    // beginObject().
    m_offsets.push_back(0);
    return int(m_offsets.size());
}

void PdfDocument::beginObject(int id)
{
    // The offset is the count of bytes passed to write(), which the cross-reference table needs.
    m_offsets[id - 1] = m_written;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfDocument::write(const QByteArray &bytes)
{
    // After a short write nothing more is sent, but bytes are still counted, and finish() reports
    // the failure.
    if (m_ok && m_out.write(bytes) != bytes.size())
        m_ok = false;
    m_written += bytes.size();
}

void PdfDocument::writeStream(int id, const QByteArray &dictionary, const QByteArray &data, bool compress)
{
    // qCompress puts the length before a zlib stream: the stream is what Flate reads.
    // The fastest level: most of a page is text in a few hundred codes.
    const QByteArray body = compress ? qCompress(data, 1).mid(4) : data;
    beginObject(id);
    write("<< /Length " + QByteArray::number(body.size()) + (compress ? " /Filter /FlateDecode" : "") + dictionary
          + " >>\nstream\n");
    write(body);
    write("\nendstream\nendobj\n");
}

// The glyph's outline as drawing operators in a thousandth of the size,
// upwards; the text's colour fills it.
QByteArray PdfDocument::glyphProcedure(const Glyph &glyph) const
{
    // The d1 operator takes the advance, then the glyph's box; with a zero box nothing is drawn.
    QByteArray ops = number(glyph.width) + " 0 ";
    if (glyph.raw < 0)
        return ops + "0 0 0 0 d1\n";
    const QPainterPath path = m_raws[glyph.raw].pathForGlyph(glyph.index);
    const QRectF box = path.boundingRect();
    // y is negated because Qt's glyph paths run downwards and PDF's upwards, so the box's bottom
    // becomes its lower y.
    ops += number(box.left()) + ' ' + number(-box.bottom()) + ' ' + number(box.right()) + ' ' + number(-box.top())
           + " d1\n";
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QByteArray at = number(e.x) + ' ' + number(-e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement: ops += at + " m\n"; break;
        case QPainterPath::LineToElement: ops += at + " l\n"; break;
        // A curve is its first control point here, then two data elements: the second control
        // point and the end.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            ops += at + ' ' + number(c2.x) + ' ' + number(-c2.y) + ' ' + number(end.x) + ' ' + number(-end.y) + " c\n";
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement: break;
        }
    }
    // The path's own fill rule is kept, so counters in glyphs stay open.
    return ops + (path.fillRule() == Qt::OddEvenFill ? "f*\n" : "f\n");
}

void PdfDocument::writeType3Font(int index)
{
    const Type3Font &font = m_type3[index];
    QByteArray procedures, widths, names, toUnicode;
    // For each code, one compressed drawing stream, a name /g followed by the code, a width in the
    // same thousandths, and a ToUnicode entry.
    for (size_t code = 0; code < font.glyphs.size(); ++code) {
        const Glyph &glyph = m_glyphs[font.glyphs[code]];
        const int procedure = newObject();
        writeStream(procedure, {}, glyphProcedure(glyph), true);
        const QByteArray name = "/g" + QByteArray::number(qulonglong(code));
        procedures += name + ' ' + QByteArray::number(procedure) + " 0 R ";
        names += name + ' ';
        widths += number(glyph.width) + ' ';
        const char32_t c = glyph.character;
        const QString character = QString::fromUcs4(&c, 1);
        // The code in two hex digits maps to the glyph's exact character, a surrogate pair for one
        // outside the BMP.
        toUnicode += '<' + QByteArray::number(qulonglong(code), 16).rightJustified(2, '0') + "> <" + utf16Hex(character)
                     + ">\n";
    }
    const int map = newObject();
    writeStream(map, {},
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                    + QByteArray::number(qulonglong(font.glyphs.size())) + " beginbfchar\n" + toUnicode
                    + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end\n",
                true);
    // The object number was reserved by finish() before any font was written.
    beginObject(m_fontIds[index]);
    write("<< /Type /Font /Subtype /Type3 /FontBBox [-1000 -1000 2000 2000] /FontMatrix [0.001 0 0 0.001 0 0]"
          " /CharProcs << " + procedures + ">> /Encoding << /Type /Encoding /Differences [0 " + names
          + "] >> /FirstChar 0 /LastChar " + QByteArray::number(qulonglong(font.glyphs.size() - 1)) + " /Widths ["
          + widths + "] /Resources << >> /ToUnicode " + QByteArray::number(map) + " 0 R >>\nendobj\n");
}

bool PdfDocument::finish()
{
    // Page numbers first: their glyphs may add codes or whole fonts, which must exist before fonts
    // are counted.
    writePageNumbers();
    // All font numbers are reserved before any font is written, because m_fontIds is looked up by
    // font index.
    for (size_t i = 0; i < m_type3.size(); ++i)
        m_fontIds.push_back(newObject());
    for (size_t i = 0; i < m_type3.size(); ++i)
        writeType3Font(int(i));

    // "/F" with the index matches m_fontNames, which the content streams already used.
    QByteArray fonts;
    for (size_t i = 0; i < m_fontIds.size(); ++i)
        fonts += "/F" + QByteArray::number(qulonglong(i)) + ' ' + QByteArray::number(m_fontIds[i]) + " 0 R ";
    QByteArray forms;
    for (const PageNumber &n : m_pageNumbers)
        forms += "/N" + QByteArray::number(n.form) + ' ' + QByteArray::number(n.form) + " 0 R ";
    beginObject(kResources);
    write("<< /Font << " + fonts + ">> /XObject << " + forms + ">> /ProcSet [/PDF /Text] >>\nendobj\n");
    QByteArray kids;
    for (int page : m_pages)
        kids += QByteArray::number(page) + " 0 R ";
    beginObject(kPageTree);
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qulonglong(m_pages.size()))
          + " >>\nendobj\n");
    beginObject(kCatalog);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    beginObject(kInfo);
    write("<< /Title <FEFF" + utf16Hex(m_title) + "> /Creator <FEFF" + utf16Hex(m_title) + "> >>\nendobj\n");

    const qint64 table = m_written;
    QByteArray xref = "xref\n0 " + QByteArray::number(qulonglong(m_offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qint64 offset : m_offsets)
        xref += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    write(xref);
    write("trailer\n<< /Size " + QByteArray::number(qulonglong(m_offsets.size() + 1))
          + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n");
    return m_ok;
}
