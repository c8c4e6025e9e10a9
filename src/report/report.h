#pragma once
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "store/selection.h"

class Connection;
class QIODevice;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QTextLayout;

// The diary as a report: the chosen entries in date order with their date,
// title, search keys and full text, under a header with the program's name,
// what was chosen, how many entries, and the page number. Entries are read a few at a time, so a diary of any size costs
// only what one page shows.
class Report
{
public:
    explicit Report(Connection &connection, const Selection &selection = {});
    ~Report();

    int entryCount() const { return int(m_ids.size()); }

    // Where a page starts: an entry and a line within it.
    struct Position {
        int entry = 0;
        int line = 0;
        bool atEnd(const Report &report) const { return entry >= report.entryCount(); }
    };

    // Paints one page starting at the position; returns where the next starts.
    Position paintPage(QPainter &painter, const QRect &page, int pageNumber, Position from);

    // Gets the page and the entries done; returns false to stop.
    using Progress = std::function<bool(int page, int entry)>;

    // Prints every page on the device; the callback may stop the run.
    // Returns the pages written.
    int print(QPagedPaintDevice &device, const Progress &progress = {});

    static QString title();

    // The chosen entries as a PDF of A4 pages on `out`. The progress callback
    // gets the page and entry reached and may stop the run by returning
    // false. False when stopped or not written.
    bool writePdf(QIODevice &out, const Progress &progress = {});

    struct EntryText {
        QString heading; // date, number and title
        QString keys;    // empty when there are none
        QString text;
    };
    EntryText entryText(int index) const; // throws StoreError
    QString pageHeader() const;

private:
    struct Entry;
    Entry &entry(int index, int width, QPaintDevice *device);

    Connection &m_connection;
    QString m_chosen; // what was chosen, in words
    std::vector<qint64> m_ids;
    QFont m_headingFont;
    QFont m_bodyFont;
    QFont m_smallFont;
    std::unique_ptr<Entry> m_cached;
};
