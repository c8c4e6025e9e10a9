#include "report.h"

#include "core/dates.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

// One entry broken into lines for a page width, as far as the pages shown so
// far need: an entry of any length costs a page's worth of work per page.
// Only where each line starts, ends and how high it is are kept; a line is
// laid out again, alone, when it is drawn.
struct Report::Entry {
    int index = -1;
    int width = 0;
    QPair<int, int> resolution; // the device's dots per inch
    const Report *report = nullptr;
    QString heading;
    QString keys;
    QString text;
    struct Line {
        int part = 0; // 0: heading, 1: keys, 2: text
        qsizetype start = 0;
        qsizetype length = 0;
        qreal height = 0;
    };
    std::vector<Line> lines;
    qsizetype next = 0;      // where the text's next line starts
    bool headed = false;     // heading and keys are broken into lines
    bool textDone = false;

    const QFont &font(int part) const
    {
        return part == 0 ? report->m_headingFont : part == 1 ? report->m_smallFont : report->m_bodyFont;
    }
    const QString &source(int part) const { return part == 0 ? heading : part == 1 ? keys : text; }
    // Breaks lines until `line` exists; false when the entry ends before it.
    bool reach(int line, QPaintDevice *device);
    void draw(QPainter &painter, int line, const QPointF &at) const;

private:
    void breakLines(int part, qsizetype from, qsizetype to, bool toParagraphEnd, QPaintDevice *device);
};
namespace {
constexpr qreal kGapAfterEntry = 1.2; // in lines of body text

constexpr qsizetype kPiece = 4000; // characters broken into lines at a time

void layOut(QTextLayout &layout, qreal width, QTextOption::WrapMode wrap)
{
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}
} // namespace

// Lays out text[from, to) and keeps its lines; unless the piece reaches the
// end of its paragraph, its last line is left for the next piece, which starts
// there (so long paragraphs break as they would whole).
void Report::Entry::breakLines(int part, qsizetype from, qsizetype to, bool toParagraphEnd, QPaintDevice *device)
{
    const QString &all = source(part);
    QString piece = all.mid(from, to - from);
    if (toParagraphEnd && piece.endsWith(QLatin1Char('\r')))
        piece.chop(1);
    QTextLayout layout(piece.isEmpty() ? QStringLiteral(" ") : piece, font(part), device);
    layOut(layout, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    const int count = layout.lineCount();
    const int kept = toParagraphEnd || count < 2 ? count : count - 1;
    for (int i = 0; i < kept; ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.push_back({part, from + line.textStart(), piece.isEmpty() ? 0 : line.textLength(), line.height()});
    }
    if (part == 2)
        next = toParagraphEnd ? to + 1 : kept < count ? from + layout.lineAt(kept).textStart() : to;
}

bool Report::Entry::reach(int line, QPaintDevice *device)
{
    if (!headed) {
        headed = true;
        breakLines(0, 0, heading.size(), true, device);
        if (!keys.isEmpty())
            breakLines(1, 0, keys.size(), true, device);
    }
    while (int(lines.size()) <= line && !textDone) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), next);
        if (end < 0)
            end = text.size();
        qsizetype to = std::min(end, next + kPiece);
        if (to < end && text[to - 1].isHighSurrogate())
            --to; // never between the halves of a character
        breakLines(2, next, to, to == end, device);
        textDone = next > text.size();
    }
    return line < int(lines.size());
}

void Report::Entry::draw(QPainter &painter, int line, const QPointF &at) const
{
    const Line &l = lines[line];
    if (l.length == 0)
        return;
    QString text = source(l.part).mid(l.start, l.length);
    QTextLayout layout(text, font(l.part), painter.device());
    layOut(layout, width, QTextOption::NoWrap); // one line, as it was broken
    layout.lineAt(0).draw(&painter, at);
}

Report::Report(Connection &connection, const Selection &selection)
    : m_connection(connection), m_chosen(selection.describe()), m_ids(selection.ids(connection))
{
    m_bodyFont = QFont(QStringLiteral("Noto Serif CJK JP"));
    m_bodyFont.setPointSizeF(10.5);
    m_headingFont = QFont(QStringLiteral("Noto Sans CJK JP"));
    m_headingFont.setPointSizeF(12);
    m_headingFont.setBold(true);
    m_smallFont = QFont(QStringLiteral("Noto Sans CJK JP"));
    m_smallFont.setPointSizeF(8.5);
}

Report::~Report() = default;

QString Report::title()
{
    return QStringLiteral("そらみデータベースレポート");
}

Report::Entry &Report::entry(int index, int width, QPaintDevice *device)
{
    const QPair<int, int> resolution(device->logicalDpiX(), device->logicalDpiY());
    if (m_cached && m_cached->index == index && m_cached->width == width && m_cached->resolution == resolution)
        return *m_cached;
    auto e = std::make_unique<Entry>();
    e->index = index;
    e->width = width;
    e->resolution = resolution;
    e->report = this;

    EntryText read = entryText(index);
    e->heading = std::move(read.heading);
    e->keys = std::move(read.keys);
    e->text = std::move(read.text);
    m_cached = std::move(e);
    return *m_cached;
}

Report::EntryText Report::entryText(int index) const
{
    Query query(m_connection, "SELECT " ENTRY_FIELDS " FROM 日記帳 WHERE ID = ?");
    query.bind(1, QVariant(m_ids[index]));
    QStringList keys;
    QString date = QStringLiteral("日付なし");
    QString title;
    EntryText read;
    if (query.next()) {
        const QDate stored = QDate::fromString(query.text(0), Qt::ISODate);
        if (stored.isValid())
            date = Dates::longFormWithWeekday(stored);
        title = query.text(1);
        for (int column : {2, 3})
            if (!query.isNull(column) && !query.text(column).isEmpty())
                keys << query.text(column);
        read.text = query.text(4);
    }
    read.heading = QStringLiteral("%1（No.%2）　%3").arg(date).arg(m_ids[index]).arg(title);
    if (!keys.isEmpty())
        read.keys = QStringLiteral("検索キー：") + keys.join(QStringLiteral(" ／ "));
    return read;
}

QString Report::pageHeader() const
{
    return QStringLiteral("%1 — %2（%3 件）").arg(title(), m_chosen).arg(entryCount());
}

Report::Position Report::paintPage(QPainter &painter, const QRect &page, int pageNumber, Position from)
{
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(m_smallFont);
    const QFontMetricsF small(m_smallFont, painter.device());
    const qreal headerHeight = small.height() * 2;
    painter.drawText(QRectF(page.left(), page.top(), page.width(), small.height()), Qt::AlignLeft,
                     pageHeader());
    painter.drawText(QRectF(page.left(), page.top(), page.width(), small.height()), Qt::AlignRight,
                     QStringLiteral("%1 ページ").arg(pageNumber));
    painter.drawLine(QPointF(page.left(), page.top() + small.height() * 1.3),
                     QPointF(page.right(), page.top() + small.height() * 1.3));

    qreal y = page.top() + headerHeight;
    const qreal bottom = page.bottom();
    const qreal gap = QFontMetricsF(m_bodyFont, painter.device()).height() * kGapAfterEntry;
    Position at = from;
    while (!at.atEnd(*this)) {
        // The layouts are made for the painter's device, so sizes match what is drawn.
        Entry &e = entry(at.entry, page.width(), painter.device());
        bool pageFull = false;
        while (e.reach(at.line, painter.device())) {
            const qreal height = e.lines[at.line].height;
            if (y + height > bottom && y > page.top() + headerHeight) {
                pageFull = true;
                break;
            }
            e.draw(painter, at.line, QPointF(page.left(), y));
            y += height;
            ++at.line;
        }
        if (pageFull)
            break;
        ++at.entry;
        at.line = 0;
        y += gap;
        if (y >= bottom)
            break;
    }
    painter.restore();
    return at;
}

int Report::print(QPagedPaintDevice &device, const Progress &progress)
{
    QPainter painter(&device);
    m_cached.reset(); // lay out again for this device's resolution
    const QRect page(0, 0, device.width(), device.height());
    Position at;
    int pages = 0;
    do {
        if (pages > 0)
            device.newPage();
        at = paintPage(painter, page, ++pages, at);
        if (progress && !progress(pages, at.entry))
            break;
    } while (!at.atEnd(*this));
    painter.end();
    m_cached.reset();
    return pages;
}
