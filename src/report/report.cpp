#include "report.h"

#include "pdftext.h"
#include "platform/dates.h"
#include "store/connection.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPainter>
#include <QTextLayout>

// One entry laid out for a page width: its lines, each with the layout it
// belongs to and its height.
struct Report::Entry {
    int index = -1;
    int width = 0;
    QPaintDevice *device = nullptr;
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    struct Line {
        QTextLayout *layout;
        int line;
        qreal height;
    };
    std::vector<Line> lines;
};

namespace {
constexpr qreal kGapAfterEntry = 1.2; // in lines of body text

void layOut(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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

bool Report::writePdf(QIODevice &out, const std::function<bool(QPagedPaintDevice &)> &print)
{
    PdfTextMender mended(&out);
    QPdfWriter writer(&mended);
    writer.setTitle(title());
    writer.setCreator(title());
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    return print(writer);
} // the writer, then the mender, finish the file as they go

const Report::Entry &Report::entry(int index, int width, QPaintDevice *device)
{
    if (m_cached && m_cached->index == index && m_cached->width == width && m_cached->device == device)
        return *m_cached;
    auto laidOut = std::make_unique<Entry>();
    laidOut->index = index;
    laidOut->width = width;
    laidOut->device = device;

    Query query(m_connection, "SELECT 日付, タイトル, 検索キー１, 検索キー２, 日記 FROM 日記帳 WHERE ID = ?");
    query.bind(1, QVariant(m_ids[index]));
    QStringList heading, keys, text;
    if (query.next()) {
        const QDate date = QDate::fromString(query.text(0), Qt::ISODate);
        heading << (date.isValid() ? Dates::longForm(date) : QStringLiteral("日付なし"));
        heading << query.text(1);
        for (int column : {2, 3})
            if (!query.isNull(column) && !query.text(column).isEmpty())
                keys << query.text(column);
        text = query.text(4).split(QLatin1Char('\n'));
    }
    auto add = [&](const QString &line, const QFont &font) {
        auto layout = std::make_unique<QTextLayout>(line, font, device);
        layOut(*layout, width);
        for (int i = 0; i < layout->lineCount(); ++i)
            laidOut->lines.push_back({layout.get(), i, layout->lineAt(i).height()});
        laidOut->layouts.push_back(std::move(layout));
    };
    add(QStringLiteral("%1（No.%2）　%3").arg(heading.value(0)).arg(m_ids[index]).arg(heading.value(1)), m_headingFont);
    if (!keys.isEmpty())
        add(QStringLiteral("検索キー：") + keys.join(QStringLiteral(" ／ ")), m_smallFont);
    for (QString paragraph : text) {
        if (paragraph.endsWith(QLatin1Char('\r')))
            paragraph.chop(1);
        add(paragraph.isEmpty() ? QStringLiteral(" ") : paragraph, m_bodyFont);
    }
    m_cached = std::move(laidOut);
    return *m_cached;
}

Report::Position Report::paintPage(QPainter &painter, const QRect &page, int pageNumber, Position from)
{
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(m_smallFont);
    const QFontMetricsF small(m_smallFont, painter.device());
    const qreal headerHeight = small.height() * 2;
    painter.drawText(QRectF(page.left(), page.top(), page.width(), small.height()), Qt::AlignLeft,
                     QStringLiteral("%1 — %2（%3 件）").arg(title(), m_chosen).arg(entryCount()));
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
        const Entry &e = entry(at.entry, page.width(), painter.device());
        bool pageFull = false;
        while (at.line < int(e.lines.size())) {
            const Entry::Line &line = e.lines[at.line];
            if (y + line.height > bottom && y > page.top() + headerHeight) {
                pageFull = true;
                break;
            }
            const QTextLine textLine = line.layout->lineAt(line.line);
            textLine.draw(&painter, QPointF(page.left(), y - textLine.y()));
            y += line.height;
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

int Report::print(QPagedPaintDevice &device, const std::function<bool(int, int)> &progress)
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
