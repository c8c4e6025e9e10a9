// Times what a user waits for, on a generated diary, with the real windows
// driven offscreen in this process: bench FOLDER [PASSWORD]
// Each figure is set beside the raw engine's time for the same statements on
// the same file (the floor). Prints a table; asserts nothing.
#include "core/clock.h"
#include "core/dates.h"
#include "platform/messagebox.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "store/connection.h"
#include "store/export.h"
#include "store/schema.h"
#include "store/recordsource.h"
#include "store/recordview.h"
#include "store/textindex.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/enlarged/KAKU_GREP.h"
#include "windows/main/D_MAIN.h"
#include "windows/password/DB_PASWARD.h"
#include "report/reportwindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPdfWriter>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {
// Runs of each short operation: enough for a median that a passing hiccup of
// the machine does not move.
constexpr int kRuns = 15;
QString g_size;
// Empty means the diary has no password: rows then print "no", and the start-up prompt is not
// answered.
QString g_password;

// Times in milliseconds; a zeroed Figures, as passed with {}, stands for a row without a floor,
// which row prints as a floor of 0.00 and a ratio of "-".
struct Figures {
    double median = 0, min = 0, max = 0;
};

// Takes the samples by value so the sort leaves the caller's vector alone; the median is the
// element at size/2, so for an even count it is the upper middle one, e.g. sorted [1, 2, 3, 4]
// gives 3; no samples give all zeros.
Figures figures(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

// Nanoseconds over 1e6 keep fractions of a millisecond: 2,500,000 ns gives 2.5.
double millis(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Each call is timed on its own, one sample per call; a count of zero or less gives no samples,
// which figures turns into zeros.
std::vector<double> repeat(int times, const std::function<void()> &work)
{
    std::vector<double> samples;
    for (int i = 0; i < times; ++i)
        samples.push_back(millis(work));
    return samples;
}

// Pads to a width in terminal columns: Japanese characters take two.
QByteArray padded(const QString &text, int columns)
{
    // Code units below U+1100 count one column, a low surrogate counts none so a surrogate pair
    // counts two through its high half, anything else two; "保存 x" is 2+2+1+1 = 6 columns, so 30
    // spaces pad it to 36, and text wider than the columns gets no padding.
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() < 0x1100 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    return (text + QString(std::max(0, columns - width), QLatin1Char(' '))).toUtf8();
}

void row(const QString &operation, const Figures &program, const Figures &floor, const QString &target)
{
    // Program median over floor median to two places, e.g. 12 ms against 4 ms prints 3.00; a floor
    // median of zero, as in rows without a floor, prints "-" rather than dividing by it.
    const QString ratio = floor.median > 0 ? QString::number(program.median / floor.median, 'f', 2) : QStringLiteral("-");
    // Columns: operation, entry count, password, median, min–max, floor median, ratio, target.
    std::printf("| %s | %7s | %-3s | %9.2f | %9.2f–%-9.2f | %9.2f | %6s | %s |\n", padded(operation, 36).constData(),
                qPrintable(g_size), g_password.isEmpty() ? "no" : "yes", program.median, program.min, program.max,
                floor.median, qPrintable(ratio), padded(target, 22).constData());
    // Flushed per row so each result shows as soon as it is measured, even when output goes to a
    // pipe.
    std::fflush(stdout);
}

void settle()
{
    // Handles the events already queued, so the work a click posts is counted in the span that
    // timed measures.
    QCoreApplication::processEvents();
}

// Runs a user's action and what it sets off before the next frame.
double timed(const std::function<void()> &action)
{
    // The settle runs inside the timer, so a sample covers the action and the queued work it
    // leaves behind.
    return millis([&] {
        action();
        settle();
    });
}

// The raw engine: a connection of its own, statements run to their end.
struct Floor {
    // Opened with the global password; read-only unless the caller asks otherwise, as main does
    // for the save and add floors.
    std::unique_ptr<Connection> connection;
    explicit Floor(const QString &path, bool readOnly = true)
        : connection(Connection::open(path, Password(g_password), {false, readOnly})) {}

    // The source's numbers, the first entry as the window shows it and,
    // for a grid, its first block of rows.
    void keys(const RecordSource &source, bool grid = false) const
    {
        // Reads every key of the source to the end, then the whole first entry, and for a grid the
        // first up to 100 rows, which is the least a window must read to show the list.
        Query query(*connection, source.keyStatement());
        query.bindAll(source.parameters());
        std::vector<qint64> ids;
        while (query.next())
            ids.push_back(query.integer(0));
        if (!ids.empty())
            entry(ids.front());
        if (grid && !ids.empty())
            gridRows(ids);
    }
    void gridRows(const std::vector<qint64> &ids) const
    {
        // At most 100 rows: 3 ids give "?,?,?", 250 ids give 100 marks; each row's title is read
        // only to make the engine produce it.
        const int count = std::min<int>(100, int(ids.size()));
        QString marks = QStringLiteral("?");
        for (int i = 1; i < count; ++i)
            marks += QStringLiteral(",?");
        Query query(*connection,
                    QStringLiteral("SELECT ID, 日付, タイトル, 検索キー１, 検索キー２ FROM 日記帳 WHERE ID IN (%1)").arg(marks));
        for (int i = 0; i < count; ++i)
            query.bind(i + 1, QVariant(ids[i]));
        while (query.next())
            query.text(2);
    }
    void lists() const
    {
        // Reads the distinct titles and both keys to the end, as the pickers of the windows are
        // filled.
        for (Field f : {Field::Title, Field::Key1, Field::Key2}) {
            const RecordSource source = RecordSource::distinctValues(f);
            Query query(*connection, source.keyStatement());
            query.bindAll(source.parameters());
            while (query.next())
                query.text(0);
        }
    }
    void entry(qint64 id) const
    {
        // Column 5, the diary text, is read so the entry's longest value is really fetched.
        Query query(*connection, "SELECT ID, 日付, タイトル, 検索キー１, 検索キー２, 日記 FROM 日記帳 WHERE ID = ?");
        query.bind(1, QVariant(id));
        if (query.next())
            query.text(5);
    }
    qint64 someId() const
    {
        // The 11th number in ID order, or 1 when the diary has fewer than 11 entries.
        Query query(*connection, "SELECT ID FROM 日記帳 ORDER BY ID LIMIT 1 OFFSET 10");
        return query.next() ? query.integer(0) : 1;
    }
};

template <typename W>
W *window(const char *name)
{
    // Null when nothing is registered under the name or it is not a W.
    return qobject_cast<W *>(WindowRegistry::find(QString::fromLatin1(name)));
}

int countFound(const Floor &floor, const QString &text)
{
    // Counts only the key rows the search yields, without reading any entry.
    SearchTerms terms;
    terms.text = text;
    const RecordSource source = RecordSource::search(terms);
    Query query(*floor.connection, source.keyStatement());
    query.bindAll(source.parameters());
    int count = 0;
    while (query.next())
        ++count;
    return count;
}

// Parts of the diary's own texts that about 1, 100 and 10,000 entries hold:
// the longer the part, the fewer entries hold it.
QList<QString> textQueries(const Floor &floor)
{
    // Up to three texts longer than 200 characters serve as sources of the parts.
    QList<QString> samples;
    Query texts(*floor.connection, "SELECT 日記 FROM 日記帳 WHERE length(日記) > 200 LIMIT 3");
    while (texts.next())
        samples << texts.text(0);
    QList<QString> chosen;
    for (const int wanted : {1, 100, 10000}) {
        QString best;
        int bestDistance = INT_MAX;
        // Lengths 2, 4, … 14, stopping once a part's count lies within 300 of the wanted one;
        // distance is |ln(count+0.5) − ln(wanted+0.5)|×1000, so for 100 wanted a part found 130
        // times gives |4.871 − 4.610|×1000 = 261 and ends the search.
        for (int length = 2; length <= 14 && bestDistance > 300; length += 2) {
            for (int i = 0; i < samples.size(); ++i) {
                // The part starts further in as it grows (43 for length 2, 79 for length 14),
                // always within the 200 characters; parts with a line break are skipped, and if
                // every part is skipped the query for that count stays empty.
                const QString part = samples[i].mid(37 + length * 3, length);
                if (part.contains(QLatin1Char('\n')))
                    continue;
                // One full search per candidate, up to 7 lengths × 3 texts = 21 per wanted count.
                const int distance = std::abs(std::log(double(countFound(floor, part)) + 0.5) - std::log(wanted + 0.5)) * 1000;
                if (distance < bestDistance) {
                    best = part;
                    bestDistance = distance;
                }
            }
        }
        chosen << best;
    }
    return chosen;
}

// 検索開始 with text typed in 本文, to the list and the first text shown.
// Queries of every kind a diarist types, for diaries of Japanese prose
// (diary-corpus.py): common and rare characters, words, phrases of common
// words, sentences, queries found nowhere, Latin words, several words.
const std::pair<const char *, QStringList> kQueryKinds[] = {
    {"1 char, common", {"の", "日"}},
    {"2 chars, common", {"して", "ます"}},
    {"2 chars, rare", {"鯨肉", "砂丘"}},
    {"4-5 chars", {"ファイル", "設定する", "表示されます"}},
    {"6-13 chars, common words", {"を指定します", "することができます", "このオプションを指定すると"}},
    {"10-20 char sentence", {"ファイルを開くには次のようにします", "画像の一部を選択して"}},
    {"long, found nowhere", {"このような文章はどこにも存在しないはずです", "存在しない言葉の並び"}},
    {"Latin words", {"file", "GIMP", "--help"}},
    {"two words", {"ファイル 設定", "画像　選択"}},
};

// Clears the title and key pickers so the text is the only term of every search.
void textSearches(D_PRN *browse, const Floor &floor)
{
    browse->DBCombo1->setEditText(QString());
    browse->DBCombo4->setEditText(QString());
    browse->DBCombo2->setEditText(QString());
    QList<QString> queries = textQueries(floor);
    // One empty label per generated query keeps kinds and queries index for index; an empty label
    // names the row by the query's length.
    QStringList kinds(queries.size());
    for (const auto &[kind, examples] : kQueryKinds) {
        queries << examples;
        kinds << QStringList(examples.size(), QString::fromUtf8(kind));
    }
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const QString &query = queries[i];
        std::vector<double> program;
        for (int run = 0; run < kRuns; ++run) {
            browse->Command5->click(); // each run finds anew
            browse->Text3->setText(query);
            settle();
            program.push_back(timed([&] { browse->Command1->click(); }));
        }
        SearchTerms terms;
        terms.text = query;
        // The floor orders by ID and reads the grid's first rows, as the window lists them.
        const auto raw = repeat(kRuns, [&] { floor.keys(RecordSource::search(terms).orderedBy(Field::ID), true); });
        const QString name = kinds[i].isEmpty() ? QString("text search, %1 chars").arg(query.size()) : QString("「%1」 %2").arg(query, kinds[i]);
        // The found count is the grid's row count after the last run.
        row(QString("%1 (%2 found)").arg(name).arg(browse->Data1->rowCount()), figures(program), figures(raw),
            "≤ 16 ms, ≤ +2 ms");
    }
    browse->Text3->clear();
}

// Saving with the index against without, building the index, and its size.
// userSave times the entry window's 保存 while the index is gone.
void textIndexCosts(const QString &diary, const std::function<std::vector<double>()> &userSave)
{
    // A writable connection of its own, for the saves and the index work.
    auto connection = Connection::open(diary, Password(g_password), {false, false});
    qint64 id = 0;
    {
        // The 21st number in ID order, or 1 in a smaller diary.
        Query some(*connection, "SELECT ID FROM 日記帳 ORDER BY ID LIMIT 1 OFFSET 20");
        id = some.next() ? some.integer(0) : 1;
    }
    // Each save appends the next number ("1", then "2", …), so every UPDATE changes the text and
    // the index has work to do.
    int revision = 0;
    auto save = [&] {
        Query(*connection, "UPDATE 日記帳 SET 日記 = 日記 || ? WHERE ID = ?").bind(1, QString::number(++revision)).bind(2, QVariant(id)).run();
    };
    auto pragma = [&](const char *sql) {
        Query query(*connection, sql);
        return query.next() ? query.integer(0) : 0;
    };
    auto usedBytes = [&] {
        // Pages in use times page size: 1,000 pages with 100 free at 4,096 bytes give 3,686,400
        // bytes.
        return (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) * pragma("PRAGMA page_size");
    };
    // Measured before the index is removed; the second repeat, inside the row, runs after it, so
    // the program column is with the index and the floor column without.
    const auto withIndex = repeat(kRuns, save);
    TextIndex::remove(*connection);
    // Taken after removal, as the base from which the build's growth is measured.
    const qint64 sizeWithout = usedBytes();
    row("save, raw, with the text index", figures(withIndex), figures(repeat(kRuns, save)), "≤ 2× without");
    connection->exec("PRAGMA data_version"); // nothing held while the window saves
    // No floor: the window's save is set beside the earlier 保存 row, which ran with the index.
    row("保存 without the text index", figures(userSave()), {}, "(the 保存 row above has it)");
    qint64 textBytes = 0;
    {
        // Byte length of each text as a blob, i.e. its encoded size rather than its character
        // count, summed over the diary.
        Query text(*connection, "SELECT total(length(CAST(日記 AS BLOB))) FROM 日記帳");
        textBytes = text.next() ? text.integer(0) : 0;
    }
    // One build only, so median, min and max are the same value.
    const double build = millis([&] { TextIndex::build(*connection); });
    // Growth of used bytes from before the build to after it, in MB with no decimals.
    row(QString("build the text index (+%1 MB for %2 MB of text)")
            .arg((usedBytes() - sizeWithout) / 1e6, 0, 'f', 0).arg(textBytes / 1e6, 0, 'f', 0),
        Figures{build, build, build}, {}, "≤ 60 s, ≤ text size");
}

long peakResidentKb()
{
    // ru_maxrss is the peak resident size, in kilobytes on Linux; main divides it by 1024 for MB.
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

// Text, Markdown and JSON of the whole diary, beside reading the same rows
// with the raw engine.
void exports(const QString &diary)
{
    // Read-only: exporting writes nothing to the diary.
    auto connection = Connection::open(diary, Password(g_password), {false, true});
    const double raw = millis([&] {
        // The same rows in date then ID order, summing the sizes of text and title.
        Query query(*connection, "SELECT ID, 日付, タイトル, 検索キー１, 検索キー２, 日記 FROM 日記帳 WHERE 1 ORDER BY 日付, ID");
        qint64 bytes = 0;
        while (query.next())
            bytes += query.text(5).size() + query.text(2).size();
        // Using the sum in a branch gives the reads a result that counts for something.
        if (bytes < 0)
            std::printf("impossible\n");
    });
    for (const auto &[name, format] : {std::pair{"txt", Export::Format::Text}, std::pair{"md", Export::Format::Markdown},
                                       std::pair{"json", Export::Format::Json}}) {
        // Written to /dev/null so only producing the export is timed, not a disk's writes.
        QFile sink("/dev/null");
        sink.open(QIODevice::WriteOnly);
        const double ms = millis([&] { Export::write(*connection, Selection{}, format, sink); });
        row(QString("export the diary as %1").arg(QString::fromLatin1(name)), Figures{ms, ms, ms}, Figures{raw, raw, raw},
            "≤ 3× the raw read");
    }
}

// A diary of one entry of 50 MB: the preview's page turns and its PDF.
int oneLargeEntry()
{
    QTemporaryDir folder;
    const QString diary = folder.path() + "/SODATA.mdb";
    Schema::createDiary(diary);
    QString text;
    // 17 million characters, nearly all Japanese, take about 3 bytes each in UTF-8, about 51 MB.
    text.reserve(17'000'000);
    for (int i = 0; text.size() < 17'000'000; ++i)
        text += QString("第%1段落。今日は写真を撮った。夕方、仕事納め。").arg(i) + (i % 8 == 7 ? "\n" : "");
    {
        auto connection = Connection::open(diary, {}, {});
        Query(*connection, "INSERT INTO 日記帳 (日付, タイトル, 日記) VALUES ('2026-12-13', '大きな日記', ?)").bind(1, text).run();
    }
    // A label, not a count, for the size column of these rows.
    g_size = "1 (50 MB)";
    std::vector<double> turns;
    // Covers the window's opening, the 30 turns and its closing at the end of the block; each turn
    // is also timed on its own.
    const double open = millis([&] {
        ReportWindow window(Connection::open(diary, {}, {false, true}));
        for (int page = 0; page < 30; ++page)
            turns.push_back(millis([&] { window.NextPage->click(); }));
    });
    row("report: open and 30 page turns", Figures{open, open, open}, {}, "");
    row("report: one page turn", figures(turns), {}, "≤ 100 ms each");
    QTemporaryDir out;
    // A fresh window, so the PDF's time does not benefit from pages laid out for the turns.
    const double pdf = millis([&] {
        ReportWindow window(Connection::open(diary, {}, {false, true}));
        window.savePdf(out.path() + "/large.pdf");
    });
    row(QString("report: PDF (%1 MB)").arg(QFileInfo(out.path() + "/large.pdf").size() / 1e6, 0, 'f', 1),
        Figures{pdf, pdf, pdf}, {}, "≤ 10 s");
    return 0;
}

int main(int argc, char *argv[])
{
    // Offscreen unless told otherwise: on a display (xcb), a screen reader's
    // bridge can be measured too (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform variable is set, as it reads it on construction.
    QApplication app(argc, argv);
    // The large-entry run needs no folder and makes its own diary, so it leaves before the
    // settings, clock and message setup below.
    if (argc == 2 && QByteArray(argv[1]) == "--one-large-entry") {
        Startup::prepareApplication();
        return oneLargeEntry();
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench FOLDER [PASSWORD]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    g_password = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir settings;
    // Settings go to a temporary folder, so the windows neither read nor change the user's own; it
    // is removed when main returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // A fixed today, so date-dependent windows show the same days in every run.
    Clock::setFixedToday(QDate(2026, 12, 13));
    // Answers Yes to yes/no questions and Ok to anything else, so no dialog waits for a user in a
    // timed step.
    MessageBox::setHandler([](const MessageBox::Request &r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text)); // a step that did not happen says why
        return r.buttons == MessageBox::Buttons::YesNo ? MessageBox::Answer::Yes : MessageBox::Answer::Ok;
    });
    Startup::prepareApplication();
    const QString diary = folder + "/SODATA.mdb";
    // Read-only connection that every floor below uses, unless it writes.
    Floor floor(diary);
    {
        Query count(*floor.connection, "SELECT count(*) FROM 日記帳");
        count.next();
        g_size = QString::number(count.integer(0));
    }
    // The zero-delay timer fires once Startup::run lets the event loop turn, then types the
    // password into the visible prompt and confirms it, so start-up runs unattended.
    const auto answerPrompt = [] {
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<DB_PASWARD *>(w); p && p->isVisible()) {
                    p->Text1->setText(g_password);
                    p->Command1->click();
                }
        });
    };

    // Start-up, the backup copy included, against cp copying the same file.
    QTemporaryDir scratch;
    std::vector<double> start;
    // Five runs; finish runs outside the timer, so its work on the copy is not counted in
    // start-up.
    for (int run = 0; run < 5; ++run) {
        if (!g_password.isEmpty())
            answerPrompt();
        start.push_back(millis([&] { Startup::run(folder + "/sonikki"); }));
        Startup::finish(); // the copy reaches the disk while the user works
    }
    // The floor is the system cp copying the same file five times.
    const auto copy = repeat(5, [&] {
        QProcess::execute("cp", {diary, scratch.path() + "/copy.mdb"});
    });
    row("start-up to the launcher", figures(start), figures(copy), "≤ 1.2×cp + 100 ms");
    // A screen reader's bridge, when asked for, comes up while the event
    // loop runs, as it has long before a user starts searching.
    for (QElapsedTimer waited; !QAccessible::isActive() && qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
                                && (waited.isValid() || (waited.start(), true)) && waited.elapsed() < 5000;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    std::printf("| accessibility bridge: %s |\n", QAccessible::isActive() ? "on" : "off");
    // finish() forgets the password, as the program's end does; the windows
    // below run as after a start.
    shared().CurrentPassword = Password(g_password);

    D_MAIN *main = D_MAIN::open();
    const RecordSource all = RecordSource::allEntries();
    // Closing the entry window first makes each click open a fresh one.
    const auto openEntry = repeat(7, [&] {
        WindowRegistry::close("D_WRITE");
        main->Command1->click();
        settle();
    });
    // Floor: all keys with the first entry, and the three picker lists.
    row("open 日記を付ける", figures(openEntry),
        figures(repeat(7, [&] { floor.keys(all); floor.lists(); })), "≤ 50 ms, ≤ 3× floor");

    D_WRITE *entry = window<D_WRITE>("D_WRITE");
    entry->Command3->click();
    std::vector<double> steps;
    // 1,000 steps, each with its queued work, so one slow step shows in the max.
    for (int i = 0; i < 1000; ++i)
        steps.push_back(timed([&] { entry->Command5->click(); }));
    // A fixed entry for every floor that reads one entry.
    const qint64 id = floor.someId();
    row("次 (each of 1,000 steps)", figures(steps),
        figures(repeat(50, [&] { floor.entry(id); floor.lists(); })), "≤ 50 ms, ≤ 3× floor");

    // Shared with the save in textIndexCosts, so its appended text keeps numbering on from here.
    int edits = 0;
    std::vector<double> save;
    for (int run = 0; run < 7; ++run) {
        // Each run appends text, so every save has a change to write.
        entry->Text2->appendPlainText(QString("追記%1").arg(++edits));
        save.push_back(timed([&] { entry->Command7->click(); }));
    }
    // A writable floor for the save and add rows; its statements really change the diary.
    Floor writer(diary, false);
    row("保存 of an edited entry", figures(save), figures(repeat(7, [&] {
            Query(*writer.connection, "UPDATE 日記帳 SET 日記 = 日記 || 'x' WHERE ID = ?").bind(1, QVariant(id)).run();
            writer.lists();
        })), "≤ 50 ms, ≤ 3× floor");
    const auto add = repeat(7, [&] {
        entry->Command9->click();
        settle();
    });
    // Floor: an empty row given today's date, then the lists a window refreshes after adding.
    row("追加", figures(add), figures(repeat(7, [&] {
            Query(*writer.connection, "INSERT INTO 日記帳 DEFAULT VALUES").run();
            Query(*writer.connection, "UPDATE 日記帳 SET 日付 = '2026-12-13' WHERE ID = ?")
                .bind(1, QVariant(writer.connection->lastInsertId())).run();
            writer.lists();
        })), "≤ 50 ms, ≤ 3× floor");
    // Released before the reads below, so no writable connection stays open.
    writer.connection.reset();

    // A day chosen in the entry window's calendar, on to its first entry.
    std::vector<QDate> days;
    {
        // Up to 200 dated entries in ID order give the days to choose from.
        Query dated(*floor.connection, "SELECT 日付 FROM 日記帳 WHERE 日付 IS NOT NULL ORDER BY ID LIMIT 200");
        while (dated.next())
            days.push_back(QDate::fromString(dated.text(0), Qt::ISODate));
    }
    std::vector<double> dayShown, dayFloor;
    // With no dated entries the loop never runs, and both figures come out as zeros.
    for (int run = 0; run < kRuns && !days.empty(); ++run) {
        // (run×37 + 11) mod count spreads the picks: with 200 days, runs 0, 1, 2 take days 11, 48,
        // 85.
        const QDate day = days[(run * 37 + 11) % days.size()];
        dayShown.push_back(timed([&] { entry->showDay(day); }));
        dayFloor.push_back(millis([&] {
            // The day's lowest number is its first entry, which the floor then reads in full.
            Query first(*floor.connection, "SELECT min(ID) FROM 日記帳 WHERE 日付 = ? AND ID >= 0");
            first.bind(1, Dates::isoForm(day));
            if (first.next())
                floor.entry(first.integer(0));
            floor.lists();
        }));
    }
    row("calendar day to its entry", figures(dayShown), figures(dayFloor), "≤ 16 ms");
    entry->close();

    // Closing the browse window first makes each click open a fresh one.
    const auto openBrowse = repeat(7, [&] {
        WindowRegistry::close("D_PRN");
        main->Command2->click();
        settle();
    });
    // Floor: the table's keys with the first entry and grid rows, and the picker lists.
    row("open 日記表示／修正", figures(openBrowse),
        figures(repeat(7, [&] { floor.keys(RecordSource::table(), true); floor.lists(); })),
        "≤ 50 ms, ≤ 3× floor");

    D_PRN *browse = window<D_PRN>("D_PRN");
    QApplication::setActiveWindow(browse);
    // Each run asks for other values, so no run finds the last one's result.
    auto value = [](QComboBox *picker, int run) { return picker->itemText((run * 37 + 11) % std::max(1, picker->count())); };
    const struct {
        const char *name;
        bool title, key1, key2;
    } searches[] = {{"search by title", true, false, false}, {"search by key 1", false, true, false},
                    {"search by key 2", false, false, true}, {"search by title and key 1", true, true, false}};
    for (const auto &s : searches) {
        auto terms = [&](int run) {
            // Offsets run, run+1, run+2 make the pickers take different positions in the same run.
            return SearchTerms{s.title ? value(browse->DBCombo1, run) : QString(),
                               s.key1 ? value(browse->DBCombo4, run + 1) : QString(),
                               s.key2 ? value(browse->DBCombo2, run + 2) : QString()};
        };
        int found = 0;
        std::vector<double> program;
        for (int run = 0; run < kRuns; ++run) {
            const SearchTerms t = terms(run);
            browse->DBCombo1->setEditText(t.title);
            browse->DBCombo4->setEditText(t.key1);
            browse->DBCombo2->setEditText(t.key2);
            settle();
            program.push_back(timed([&] { browse->Command1->click(); }));
            // Summed over the runs and divided by kRuns below for an average count.
            found += browse->Data1->rowCount();
        }
        // Counts from zero again, so the floor searches the same terms in the same order as the
        // window.
        int run = 0;
        const auto raw = repeat(kRuns, [&] { floor.keys(RecordSource::search(terms(run++)).orderedBy(Field::ID), true); });
        row(QString("%1 (%2 found)").arg(QString::fromUtf8(s.name)).arg(found / kRuns), figures(program), figures(raw),
            "≤ 50 ms, ≤ 3× floor");
    }
    textSearches(browse, floor);

    // The month's days with entries, in bold, as the user turns the month.
    QDate month(2000, 1, 1);
    const auto months = repeat(kRuns, [&] {
        month = month.addMonths(1);
        browse->Calendar1->setCurrentPage(month.year(), month.month());
        settle();
    });
    month = QDate(2000, 1, 1);
    row("next month, bold days", figures(months), figures(repeat(kRuns, [&] {
            month = month.addMonths(1);
            // First to last day of the month, e.g. 2000-02-01 to 2000-02-29.
            browse->Data1->daysWithEntries(month, month.addMonths(1).addDays(-1));
        })), "≤ 5 ms");

    // Back to the full list before the calendar filter is turned on.
    browse->Command5->click();
    browse->Check1->setChecked(true);
    QDate day(2000, 6, 1);
    int found = 0;
    // Days from 2000-06-02 on, one per run; the floor replays the same days.
    const auto filter = repeat(kRuns, [&] {
        day = day.addDays(1);
        browse->Calendar1->setSelectedDate(day);
        settle();
        found += browse->Data1->rowCount();
    });
    day = QDate(2000, 6, 1);
    const auto rawFilter = repeat(kRuns, [&] {
        day = day.addDays(1);
        floor.keys(RecordSource::onDate(day), true);
    });
    row(QString("calendar filter (%1 found)").arg(found / kRuns), figures(filter), figures(rawFilter), "≤ 50 ms, ≤ 3× floor");
    browse->Check1->setChecked(false);
    // Columns 0 to 4 are taken as Field values in that order.
    for (int column = 0; column < 5; ++column) {
        const Field field = Field(column);
        // Between runs the list goes back to everything, so each sort runs anew.
        std::vector<double> program, raw;
        for (int run = 0; run < kRuns; ++run) {
            browse->Command5->click();
            settle();
            // Emitting the header's signal does what a click on the column does.
            program.push_back(timed([&] { browse->DBGrid1->horizontalHeader()->sectionClicked(column); }));
            raw.push_back(millis([&] { floor.keys(RecordSource::sortedBy(field), true); }));
        }
        row("sort by " + fieldName(field), figures(program), figures(raw), "≤ 50 ms, ≤ 3× floor");
        // Clicked again: the other way round.
        program.clear();
        raw.clear();
        for (int run = 0; run < kRuns; ++run) {
            browse->Command5->click();
            // The first, untimed emission sorts the column; only the second, which reverses it, is
            // timed.
            browse->DBGrid1->horizontalHeader()->sectionClicked(column);
            settle();
            program.push_back(timed([&] { browse->DBGrid1->horizontalHeader()->sectionClicked(column); }));
            raw.push_back(millis([&] { floor.keys(RecordSource::sortedBy(field).orderedBy(field, Qt::DescendingOrder), true); }));
        }
        row("sort by " + fieldName(field) + ", reversed", figures(program), figures(raw), "≤ 16 ms");
    }
    browse->Command5->click();

    // The same day in every year, newest first.
    QDate yearDay(2025, 1, 1);
    std::vector<double> sameDay, sameDayFloor;
    for (int run = 0; run < kRuns; ++run) {
        yearDay = yearDay.addDays(7);
        sameDay.push_back(timed([&] { browse->showSameDayOfYear(yearDay); }));
        // The count of the last run only.
        found = browse->Data1->rowCount();
        sameDayFloor.push_back(millis([&] {
            floor.keys(RecordSource::sameDayOfYear(yearDay).orderedBy(Field::Date, Qt::DescendingOrder), true);
        }));
    }
    row(QString("this day in earlier years (%1 found)").arg(found), figures(sameDay), figures(sameDayFloor), "≤ 16 ms");
    browse->Command5->click();

    // Scrolling: a page at a time, each step painted, over the whole list.
    QScrollBar *bar = browse->DBGrid1->verticalScrollBar();
    std::vector<double> scroll;
    const int stepsWanted = 2000;
    // At least a page per step, but no more than about 2,000 steps: a maximum of 100,000 with a
    // page of 40 gives (100,000 + 1,999) / 2,000 = 50, about 2,001 steps.
    const int stride = std::max(bar->pageStep(), (bar->maximum() + stepsWanted - 1) / stepsWanted);
    for (int value = 0; value <= bar->maximum(); value += stride)
        scroll.push_back(millis([&] {
            bar->setValue(value);
            // repaint paints at once, so each sample includes drawing the rows scrolled into view.
            browse->DBGrid1->viewport()->repaint();
        }));
    row(QString("scroll the grid (%1 steps)").arg(scroll.size()), figures(scroll), {}, "no step > 16 ms");

    // A row is selected before the enlarged window opens.
    browse->DBGrid1->selectRow(5);
    row("open 拡大表示", figures(repeat(7, [&] {
            WindowRegistry::close("KAKU_GREP");
            browse->Command9->click();
            settle();
        })), {}, "≤ 50 ms");
    auto *enlarged = window<KAKU_GREP>("KAKU_GREP");
    // 200 steps forward, each with its queued work.
    const auto readOn = repeat(200, [&] {
        enlarged->NEXT_DATA->trigger();
        settle();
    });
    row("拡大表示 次", figures(readOn), figures(repeat(200, [&] { floor.entry(id); })), "≤ 16 ms");
    browse->close();

    exports(diary);

    // The whole diary goes to a PDF only for diaries of at most 10,000 entries.
    if (g_size.toInt() <= 10000) {
        // The whole diary as a PDF, with its progress window, as the report program makes it.
        const QString pdf = scratch.path() + "/report.pdf";
        const double ms = millis([&] {
            // The window is destroyed at the end of the block, inside the timing.
            ReportWindow report(Connection::open(diary, Password(g_password), {}));
            report.savePdf(pdf);
        });
        // Beside it, the same pages laid out by the toolkit and written by its PDF writer.
        const QString earlierPdf = scratch.path() + "/earlier.pdf";
        const double earlier = millis([&] {
            auto connection = Connection::open(diary, Password(g_password), {});
            // The same report laid out by the toolkit on A4 with 15 mm margins, written by its PDF
            // writer, as the floor.
            Report report(*connection);
            QPdfWriter writer(earlierPdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
            report.print(writer);
        });
        row(QString("report to PDF (%1 MB; toolkit's: %2 MB)")
                .arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 1)
                .arg(QFileInfo(earlierPdf).size() / 1e6, 0, 'f', 1),
            Figures{ms, ms, ms}, Figures{earlier, earlier, earlier}, "≤ 0.1× the toolkit's");
    }

    if (!g_password.isEmpty()) {
        // The prompt is reopened after each confirm so every attempt finds it shown.
        auto *prompt = new DB_PASWARD;
        prompt->show();
        const auto check = repeat(5, [&] {
            KeyCache::clear(); // every attempt pays the full derivation
            prompt->Text1->setText(g_password);
            prompt->Command1->click();
            prompt->show();
        });
        row("password check at the prompt", figures(check), {}, "-");
        prompt->close();
    }
    // Reopens the entry window from the launcher and saves seven edits, for the row without the
    // index.
    textIndexCosts(diary, [&] {
        main->Command1->click();
        settle();
        D_WRITE *again = window<D_WRITE>("D_WRITE");
        std::vector<double> samples;
        for (int run = 0; run < 7; ++run) {
            again->Text2->appendPlainText(QString("追記%1").arg(++edits));
            samples.push_back(timed([&] { again->Command7->click(); }));
        }
        again->close();
        return samples;
    });
    // Peak resident memory of the whole run, printed in MB.
    std::printf("| %s | %7s | %-3s | %9.1f MB peak resident memory %50s |\n", padded("memory", 36).constData(), qPrintable(g_size),
                g_password.isEmpty() ? "no" : "yes", peakResidentKb() / 1024.0, "≤ 150 MB");
    return 0;
}
