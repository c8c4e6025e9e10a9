/*
 * Passes bytes through to the target while rewriting the destinations in the character maps.
 * writeData cuts the stream into whole lines and passLine tracks, line by line, whether a bfchar
 * or bfrange block is open. Inside a block, mended replaces each four-digit destination in the
 * radical range with its NFKC form. The replacement is always four uppercase hex digits, so no
 * line changes length. A last line with no newline waits in m_pending until close.
 */
#include "pdftext.h"

#include <QString>

namespace {
// A code point the fonts share with a unified ideograph: the CJK radicals.
bool isRadical(uint code)
{
    return code >= 0x2E80 && code <= 0x2FDF;
}

// Rewrites the 4-digit destinations of one line of a character map, from the
// token `first` on (0-based, counting <...> tokens).
QByteArray mended(QByteArray line, int first)
{
    int token = 0;
    for (qsizetype at = line.indexOf('<'); at >= 0; at = line.indexOf('<', at + 1)) {
        const qsizetype end = line.indexOf('>', at);
        if (end < 0)
            break;
        // Source tokens are skipped: one in a bfchar line, two (low and high) in a bfrange line.
        // Tokens other than exactly four digits, such as eight-digit destinations, are left alone.
        if (token++ < first || end - at != 5)
            continue;
        bool ok = false;
        const uint code = line.mid(at + 1, 4).toUInt(&ok, 16);
        if (!ok || !isRadical(code))
            continue;
        const QString ideograph = QString(QChar(char16_t(code))).normalized(QString::NormalizationForm_KC);
        // A one-unit, non-radical result is needed so that it fits the same four digits.
        if (ideograph.size() == 1 && !isRadical(ideograph[0].unicode()))
            line.replace(at + 1, 4, QByteArray::number(ideograph[0].unicode(), 16).toUpper().rightJustified(4, '0'));
    }
    return line;
}
} // namespace

PdfTextMender::PdfTextMender(QIODevice *target) : m_target(target)
{
    open(QIODevice::WriteOnly);
}

PdfTextMender::~PdfTextMender()
{
    close();
}

void PdfTextMender::close()
{
    // std::exchange empties m_pending before the write, so a second close passes nothing again.
    if (isOpen() && !m_pending.isEmpty())
        passLine(std::exchange(m_pending, {}));
    QIODevice::close();
}

bool PdfTextMender::passLine(QByteArray line)
{
    if (line.contains("beginbfchar"))
        m_map = Map::Chars;
    else if (line.contains("beginbfrange"))
        m_map = Map::Ranges;
    else if (line.contains("endbfchar") || line.contains("endbfrange"))
        m_map = Map::None;
    else if (m_map != Map::None && line.startsWith('<'))
        line = mended(line, m_map == Map::Chars ? 1 : 2);
    return m_target && m_target->write(line) == line.size();
}

qint64 PdfTextMender::writeData(const char *data, qint64 length)
{
    m_pending.append(data, length);
    qsizetype start = 0;
    for (qsizetype newline = m_pending.indexOf('\n'); newline >= 0; newline = m_pending.indexOf('\n', start)) {
        if (!passLine(m_pending.mid(start, newline + 1 - start)))
            return -1;
        start = newline + 1;
    }
    m_pending.remove(0, start);
    return length;
}
