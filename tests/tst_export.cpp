/*
 * Tests the diary's export and JSON import from end to end. Each case builds a fresh diary with
 * TestProgram, then either exports it through Export::write into memory or runs the export command
 * copied into the test folder as a child process. It then checks the bytes, exit codes, messages
 * and files left behind. The helpers in the anonymous namespace each open their own connection and
 * close it on return, so every export reads only what is committed. kEntries is shared by the
 * cases, and the ids that addEntries returns line up with its positions, which the expected lists
 * in choosingEntries name.
 */
#include "testsupport.h"

#include "store/connection.h"
#include "store/export.h"
#include "store/recordview.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QDir>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Japanese, empty fields, CR LF, characters outside the BMP, markup characters.
const QList<TestProgram::Entry> kEntries = {
    {"2026-03-01", "旅行", "夏", "海", "一行目\r\n二行目\r\n𠮷野家で😀"},
    {"", "", "", "", ""},
    {"2026-03-02", "引用 \"x\" 100%", "", "鍵", "a<b & c>d"},
    {"2026-02-28", "前の日", "冬", "", "最後の\n行"},
};

// Returns the bytes of an export of the selection (the whole diary when empty) in the given
// format; the connection lives only for this call, so it is closed before the caller opens another
// on the same file.
QByteArray exported(TestProgram &program, Export::Format format, const Selection &selection = {})
{
    auto connection = Connection::open(program.diaryPath(), {}, {false, true});
    QBuffer buffer;
    // The buffer must be open for writing before Export::write gets it, or every write into it
    // fails.
    buffer.open(QIODevice::WriteOnly);
    Export::write(*connection, selection, format, buffer);
    return buffer.data();
}

// What a reader sees of Markdown: rendered by cmark, whose HTML must hold
// nothing but the entry's heading, paragraphs and line breaks; the text of
// the paragraphs, line breaks as LF and paragraphs apart by a blank line.
// Empty when anything else was made of it.
QString renderedMarkdown(const QByteArray &markdown)
{
    QProcess cmark;
    cmark.start("cmark", {});
    cmark.write(markdown);
    // cmark reads until its input ends, so the write channel is closed before waiting.
    cmark.closeWriteChannel();
    // A timeout or a failed run gives a marker text that equals no expected value, so the
    // comparison fails and shows it.
    if (!cmark.waitForFinished(10000) || cmark.exitCode() != 0)
        return "(cmark failed)";
    QString html = QString::fromUtf8(cmark.readAllStandardOutput());
    // Anchored at the start and matching only a heading with no tag inside, so a title that was
    // turned into markup keeps its tags for the check below.
    html.remove(QRegularExpression("^<h2>[^<\n]*</h2>\n")); // the heading, when no markup was made of it
    QStringList tags;
    // Every tag left is gathered once, and the three allowed ones are then struck; for example
    // "<p>a<em>b</em></p>" leaves "<em> </em>", which is reported.
    for (const auto &match : QRegularExpression("<[^>]*>").globalMatch(html))
        tags << match.captured();
    tags.removeDuplicates();
    tags.removeAll("<p>");
    tags.removeAll("</p>");
    tags.removeAll("<br />");
    if (!tags.isEmpty())
        return "(markup made: " + tags.join(' ') + ")";
    // The order matters: line breaks become LF first, paragraph boundaries then become a blank
    // line, and the remaining p tags go last; "<p>a<br />\nb</p>\n<p>c</p>\n" becomes
    // "a\nb\n\nc\n".
    html.replace("<br />\n", "\n").replace("</p>\n<p>", "\n\n").remove("<p>").remove("</p>");
    // "&amp;" is replaced last so that a text holding "&lt;" as written, escaped as "&amp;lt;",
    // comes back as "&lt;" and not as "<".
    html.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    // The HTML ends in a newline after its last block, so trailing ones are dropped before
    // comparing with the text alone.
    while (html.endsWith('\n'))
        html.chop(1);
    return html;
}

// Returns the ids the selection picks, in the order Selection::ids yields them, as a list that
// QCOMPARE can set beside ids from addEntries.
QList<qint64> chosen(TestProgram &program, const Selection &selection)
{
    auto connection = Connection::open(program.diaryPath(), {}, {false, true});
    const auto ids = selection.ids(*connection);
    return QList<qint64>(ids.begin(), ids.end());
}
} // namespace

// Qt Test runs each private slot as a case, and a slot with a _data twin runs once for each row
// added there.
class ExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textFormatsHoldTheTextsAsWritten_data();
    void textFormatsHoldTheTextsAsWritten();
    void awkwardTextsReadAsWritten_data();
    void awkwardTextsReadAsWritten();
    void jsonHoldsEveryFieldAndComesBackTheSame();
    void importKeepsNumbersAndReportsClashes();
    void importRefusesWhatIsNoEntry_data();
    void importRefusesWhatIsNoEntry();
    void choosingEntries_data();
    void choosingEntries();
    void filesAreOwnerOnlyAndWholeOrNothing();
    void choiceDescribed();
    void exportOnAFullDisk();
    void commandLine_data();
    void commandLine();
    void damagedTextIndexIsSaid();
    void journalOfACrashIsRolledBackFirst();
    void passwordPromptGivesTheEchoBack();
};

void ExportTest::textFormatsHoldTheTextsAsWritten_data()
{
    // The format travels as an int and is cast back to Export::Format where it is read.
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(Export::Format::Text);
    QTest::newRow("Markdown") << int(Export::Format::Markdown);
    QTest::newRow("HTML") << int(Export::Format::Html);
}

void ExportTest::textFormatsHoldTheTextsAsWritten()
{
    QFETCH(int, format);
    TestProgram program;
    program.addEntries(kEntries);
    const QString file = QString::fromUtf8(exported(program, Export::Format(format)));
    const bool html = Export::Format(format) == Export::Format::Html;
    // Each text as it reads (its line ends as LF); Markdown's is escaped, and
    // read through a renderer in awkwardTextsReadAsWritten.
    const bool markdown = Export::Format(format) == Export::Format::Markdown;
    for (const auto &entry : kEntries) {
        // The first entry's text holds CR LF, and the exports write LF, so the LF form is what is
        // searched for.
        const QString text = QString(entry.text).replace("\r\n", "\n");
        // Markdown is left out of this search because its escaping changes characters such as "<".
        if (!markdown)
            QVERIFY2(file.contains(html ? text.toHtmlEscaped() : text), qPrintable(text));
    }
    // Every format writes the date in Japanese with its weekday in full-width parentheses.
    QVERIFY(file.contains("2026年3月1日（日）")); // the weekday beside the date
    // HTML shows the two keys joined by a full-width slash without the label, while text and
    // Markdown put the label before them.
    QVERIFY(file.contains(html ? QString("夏／海") : QString("検索キー：夏／海")));
    if (html) {
        QVERIFY(file.startsWith("<!DOCTYPE html>"));
        // A raw "a<b" in HTML would open a tag, so it must appear only escaped.
        QVERIFY(!file.contains("a<b"));
        QVERIFY(file.trimmed().endsWith("</html>"));
    }
    // Date order: the entry without a date, then 2/28, 3/1, 3/2.
    QVERIFY(file.indexOf("最後の") < file.indexOf("一行目"));
    // The 3/2 text is looked for in each format's own escaping: an entity in HTML, a backslash
    // before "<" in Markdown, and as written in plain text.
    QVERIFY(file.indexOf("一行目") < file.indexOf(html ? QString("a&lt;b") : markdown ? QString("a\\<b") : QString("a<b")));
}

void ExportTest::awkwardTextsReadAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("seen"); // by a reader of the rendered Markdown
    // An empty "seen" means the reader must see the text itself, with its line ends as LF.
    QTest::newRow("headings") << "# 見出しではない\n## これも\n題\n===\n題\n---" << "";
    QTest::newRow("lists") << "* 一\n- 二\n+ 三\n1. 四\n2) 五" << "";
    QTest::newRow("quote and rules") << "> 引用\n---\n***\n___" << "";
    QTest::newRow("HTML") << "<b>太字</b> <!-- 注 --> <script>x</script> &amp; &#35;" << "";
    QTest::newRow("backslashes") << "C:\\Users\\日記\\ \\\\ 終わり\\" << "";
    QTest::newRow("code") << "`code` ```\nfence\n```\n~~~" << "";
    QTest::newRow("emphasis and links") << "*強調* _下線_ **太** [リンク](http://example.com) ![絵](x.png) <http://a.b>" << "";
    QTest::newRow("table") << "| a | b |\n|---|---|\n| 1 | 2 |" << "";
    // A tab or four leading spaces would start a code block; the reader sees four no-break spaces
    // for each, and the full-width space stays as typed.
    QTest::newRow("tabs and indents") << "\tタブ\n    字下げ\n　全角の字下げ"
                                      << QString("\u00a0\u00a0\u00a0\u00a0タブ\n\u00a0\u00a0\u00a0\u00a0字下げ\n　全角の字下げ");
    // A lone CR also ends a line.
    QTest::newRow("CR LF and CR") << "一行目\r\n二行目\r三行目" << "一行目\n二行目\n三行目";
    QTest::newRow("paragraphs") << "段落一\n\n段落二\n続き" << "";
    QTest::newRow("emoji and marks") << "👨‍👩‍👧 ⛩️ 🇯🇵 e\u0301" << "";
}

// The text exports read as the diary does, whatever its text holds: nothing in
// it becomes markup, and its lines stay lines (CR LF and CR become LF).
void ExportTest::awkwardTextsReadAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, seen);
    TestProgram program;
    // The title holds "#" and "*", so the heading must be escaped too; otherwise renderedMarkdown
    // leaves its tags and reports them.
    program.addEntries({{"2026-03-01", "題 # *x*", "", "", text}});
    // CR LF is replaced before the lone CR so that it becomes one LF and not two; "a\r\nb\rc"
    // becomes "a\nb\nc".
    const QString lines = QString(text).replace("\r\n", "\n").replace('\r', '\n');
    QCOMPARE(renderedMarkdown(exported(program, Export::Format::Markdown)),
             seen.isEmpty() ? lines : seen);
    const QString plain = QString::fromUtf8(exported(program, Export::Format::Text));
    // Newlines on both sides show that the whole text stands on lines of its own in the plain
    // export.
    QVERIFY(plain.contains("\n" + lines + "\n"));
    QVERIFY(!plain.contains('\r'));
    const QString html = QString::fromUtf8(exported(program, Export::Format::Html));
    // The whole text sits in a single div, escaped, with LF line ends and no br tags added.
    QVERIFY(html.contains("<div class=\"text\">" + lines.toHtmlEscaped() + "</div>"));
}

void ExportTest::jsonHoldsEveryFieldAndComesBackTheSame()
{
    TestProgram program;
    // ids[i] is the id of kEntries[i], which is what the indexOf below relies on.
    const auto ids = program.addEntries(kEntries);
    const QByteArray json = exported(program, Export::Format::Json);
    const QJsonArray entries = QJsonDocument::fromJson(json).array();
    QCOMPARE(entries.size(), kEntries.size());
    for (const QJsonValue &value : entries) {
        const QJsonObject object = value.toObject();
        // Entries come out in date order and not in kEntries order, so each one is matched to its
        // entry by ID.
        const int index = int(ids.indexOf(object.value("ID").toInteger()));
        QVERIFY(index >= 0);
        const TestProgram::Entry &entry = kEntries[index];
        const QPair<QString, QString> fields[] = {{"日付", entry.date}, {"タイトル", entry.title},
                                                  {"検索キー１", entry.key1}, {"検索キー２", entry.key2},
                                                  {"日記", entry.text}};
        for (const auto &[name, expected] : fields) {
            // An empty field is exported as JSON null and not as an empty string.
            if (expected.isEmpty())
                QVERIFY2(object.value(name).isNull(), qPrintable(name)); // what the diary stores for empty
            else
                QCOMPARE(object.value(name).toString(), expected);
        }
    }

    // Into an empty diary and out again: the same file. The same JSON laid
    // out otherwise (by another tool, or changed by hand after some entries)
    // brings the same entries, once each.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // There are four layouts: the export as it is, reindented, compact, and with a blank line put
    // between objects.
    for (const QByteArray &layout : {json, document.toJson(QJsonDocument::Indented), document.toJson(QJsonDocument::Compact),
                                     QByteArray(json).replace(",\n{", ",\n\n{")}) {
        TestProgram other;
        QBuffer in;
        in.setData(layout);
        in.open(QIODevice::ReadOnly);
        {
            auto connection = Connection::open(other.diaryPath(), {}, {});
            QCOMPARE(Export::importJson(*connection, in).added, kEntries.size());
        }
        // A byte-for-byte match shows that the IDs, the fields and the order all survive the
        // import.
        QCOMPARE(exported(other, Export::Format::Json), json);
    }
}

void ExportTest::importKeepsNumbersAndReportsClashes()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    const QByteArray json = exported(program, Export::Format::Json);
    QBuffer in;
    in.setData(json);
    in.open(QIODevice::ReadOnly);
    // The diary's own export is imported back into it, so every ID in the file is already taken.
    auto connection = Connection::open(program.diaryPath(), {}, {});
    const Export::ImportReport report = Export::importJson(*connection, in);
    QCOMPARE(report.added, kEntries.size());
    // Every entry is still added, and each clash gets a new number, so both counts equal the
    // number of entries.
    QCOMPARE(report.renumbered.size(), kEntries.size()); // every number was taken: all get new ones
    // Renumberings are reported in file order, which is date order, as "old → new"; the undated
    // kEntries[1] comes first, so the first report begins with ids[1].
    QVERIFY(report.renumbered[0].startsWith(QString::number(ids[1]) + " → ")); // the undated one comes first

    // A file that is no export changes nothing.
    QBuffer broken;
    // "日記" holds a number where the export writes a string.
    broken.setData("[{\"ID\": 1, \"日記\": 5}]");
    broken.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(StoreError, Export::importJson(*connection, broken));
    Query count(*connection, "SELECT count(*) FROM 日記帳");
    QVERIFY(count.next());
    // Twice the entries: the first import stayed, and the failed one added nothing.
    QCOMPARE(count.integer(0), 2 * kEntries.size());
}

void ExportTest::importRefusesWhatIsNoEntry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("said"); // how the message begins
    // The value fits in a qint64 but lies outside the range 1 to 2147483647 that the message
    // names.
    QTest::newRow("the largest number") << QByteArray(R"([{"ID": 9223372036854775807, "タイトル": "a"}])")
                                        << "日記の番号（ID）が 1〜2147483647 の整数でない日記があります";
    QTest::newRow("number 0") << QByteArray(R"([{"ID": 0}])") << "日記の番号（ID）が";
    QTest::newRow("a fraction") << QByteArray(R"([{"ID": 1.5}])") << "日記の番号（ID）が";
    QTest::newRow("a word for a date") << QByteArray(R"([{"ID": 7, "日付": "昨日"}])") << "ID 7 の日記の日付「昨日」は日付ではありません。";
    QTest::newRow("no such day") << QByteArray(R"([{"ID": 7, "日付": "2024-13-45"}])") << "ID 7 の日記の日付「2024-13-45」";
    // An array of numbers and not of entry objects.
    QTest::newRow("no entries") << QByteArray(R"([1, 2])") << "日記帳のJSONではありません";
    QTest::newRow("other objects") << QByteArray(R"([{"ID": 3, "name": "x"}])") << "ID 3 の日記に、日記帳にない項目「name」";
    // A JSON-escaped NUL inside the text.
    QTest::newRow("a NUL") << QByteArray(R"([{"ID": 4, "日記": "a\u0000b"}])") << "ID 4 の日記の「日記」に、文字でないもの";
    // A high surrogate with no low one after it.
    QTest::newRow("a lone surrogate") << QByteArray(R"([{"ID": 5, "タイトル": "\ud800"}])") << "ID 5 の日記の「タイトル」に、文字でないもの";
    QTest::newRow("a number for a text") << QByteArray(R"([{"ID": 1, "日記": 5}])") << "ID 1 の日記の「日記」が文字列ではありません。";
}

// What is not an entry of the program's own export is refused, the entry
// named, and the diary is as it was (also after entries before it were good).
void ExportTest::importRefusesWhatIsNoEntry()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, said);
    TestProgram program;
    program.addEntries(kEntries);
    QBuffer in;
    // A good entry numbered 100 is put first in each row's array: json.left(1) is "[", so "[1, 2]"
    // becomes "[{...good entry...},1, 2]", and a refusal must also undo that entry.
    in.setData(json.left(1) + R"({"ID": 100, "日付": "2026-12-13", "日記": "良い日記"},)" + json.mid(1));
    in.open(QIODevice::ReadOnly);
    auto connection = Connection::open(program.diaryPath(), {}, {});
    try {
        Export::importJson(*connection, in);
        QFAIL("imported");
    } catch (const StoreError &error) {
        QVERIFY2(error.message().startsWith(said), qPrintable(error.message()));
    }
    Query count(*connection, "SELECT count(*), max(ID) FROM 日記帳");
    QVERIFY(count.next());
    QCOMPARE(count.integer(0), kEntries.size());
    // A highest ID below 100 shows that the good entry put first was not kept.
    QVERIFY(count.integer(1) < 100);
}

void ExportTest::choosingEntries_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("contains");
    // kEntries[1] is undated, [3] is 2/28, [0] is 3/1 and [2] is 3/2, so the whole diary comes out
    // as 1, 3, 0, 2.
    QTest::addColumn<QList<int>>("expected"); // positions in kEntries, in date order
    QTest::newRow("whole diary") << "" << "" << "" << QList<int>{1, 3, 0, 2};
    QTest::newRow("range, edges included") << "2026-02-28" << "2026-03-01" << "" << QList<int>{3, 0};
    QTest::newRow("from alone") << "2026-03-02" << "" << "" << QList<int>{2};
    // Once a bound is set, undated entries are left out.
    QTest::newRow("to alone: no undated entries") << "" << "2026-02-28" << "" << QList<int>{3};
    QTest::newRow("contains, in a title with quotes") << "" << "" << "\"x\" 100%" << QList<int>{2};
    // If "%" worked as a wildcard, "1%" would match "100%" in kEntries[2]'s title; no entry is
    // expected.
    QTest::newRow("contains, percent is no wildcard") << "" << "" << "1%" << QList<int>{};
    QTest::newRow("contains, in a key") << "" << "" << "冬" << QList<int>{3};
    // Full-width "Ａ<Ｂ" is to find the text "a<b", so matching ignores character width and letter
    // case.
    QTest::newRow("contains, in the text, other width") << "" << "" << "Ａ<Ｂ" << QList<int>{2};
    // "行" appears in the texts of [0] and [3] only, and both fall on or before 3/1.
    QTest::newRow("contains and a range") << "" << "2026-03-01" << "行" << QList<int>{3, 0};
}

void ExportTest::choosingEntries()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, contains);
    QFETCH(QList<int>, expected);
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    Selection selection;
    // An empty field in a row leaves that bound unset.
    if (!from.isEmpty())
        selection.from = QDate::fromString(from, Qt::ISODate);
    if (!to.isEmpty())
        selection.to = QDate::fromString(to, Qt::ISODate);
    selection.contains = contains;
    QList<qint64> expectedIds;
    for (int i : expected)
        expectedIds << ids[i];
    QCOMPARE(chosen(program, selection), expectedIds);
}

void ExportTest::filesAreOwnerOnlyAndWholeOrNothing()
{
    TestProgram program;
    const QString path = program.dir() + "/diary.txt";
    // The writer's result says whether it succeeded; here all 5 bytes were written.
    QVERIFY(Export::saveOwnerOnly(path, [](QIODevice &out) { return out.write("whole") == 5; }));
    // Masking with 0x0fff keeps the user, group and other bits, so the new file must grant read
    // and write to its user alone.
    QCOMPARE(QFile::permissions(path) & 0x0fff, QFile::ReadUser | QFile::WriteUser); // 0600
    // A writer that fails after a partial write gets false back, and the file saved before stays
    // whole.
    QVERIFY(!Export::saveOwnerOnly(path, [](QIODevice &out) { out.write("half"); return false; }));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("whole"));
    QString error;
    // A folder that does not exist cannot hold the file, and the reason is put into error.
    QVERIFY(!Export::saveOwnerOnly(program.dir() + "/missing/diary.txt", [](QIODevice &) { return true; }, &error));
    QVERIFY(!error.isEmpty());
}

void ExportTest::commandLine_data()
{
    QTest::addColumn<QString>("password"); // the diary's
    QTest::addColumn<QString>("typed");    // on the standard input
    QTest::addColumn<QString>("holder");   // another program's hold on the diary
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    // The expected exit codes by row: 3 for a wrong password, 4 for a diary held by another
    // program, 6 for an output that cannot be written, and 0 for success.
    QTest::newRow("plain diary") << "" << "" << "" << "out.json" << 0;
    // The typed password ends in a newline, as one entered at a prompt.
    QTest::newRow("right password") << "合言葉" << "合言葉\n" << "" << "out.json" << 0;
    QTest::newRow("wrong password") << "合言葉" << "違う\n" << "" << "out.json" << 3;
    QTest::newRow("held by the password settings") << "" << "" << "exclusive" << "out.json" << 4;
    QTest::newRow("output cannot be written") << "" << "" << "" << "missing/out.json" << 6;
    QTest::newRow("PDF") << "" << "" << "" << "out.pdf" << 0;
}

// The command itself, from the program folder as installed, on the same diary.
// A disk that fills while the file is written is said to be full, and no
// file is left (a small tmpfs stands in for it; mounting one needs root).
// What a report's header says of the entries chosen: one day once, with its weekday.
void ExportTest::choiceDescribed()
{
    // 2026-12-05 is a Saturday (土); a single day shows its weekday, while a range and an open
    // start do not.
    const QDate first(2026, 12, 1), fifth(2026, 12, 5);
    const std::pair<Selection, QString> cases[] = {
        {Selection{}, "すべての日記"},
        {Selection{fifth, fifth, {}}, "2026年12月5日（土）"},
        {Selection{first, fifth, {}}, "2026年12月1日〜2026年12月5日"},
        {Selection{std::nullopt, fifth, {}}, "〜2026年12月5日"},
        {Selection{fifth, fifth, "雪"}, "2026年12月5日（土）、「雪」を含む日記"},
    };
    for (const auto &[selection, said] : cases)
        QCOMPARE(selection.describe(), said);
}

void ExportTest::exportOnAFullDisk()
{
    TestProgram program;
    // 20000 copies of five characters of 3 UTF-8 bytes each come to about 300,000 bytes, far over
    // the 16k file system.
    program.addEntries({{"2026-12-13", "長い日記", "", "", QString("長い本文。").repeated(20000)}});
    QVERIFY(QFile::copy(SONIKKI_EXPORT_PROGRAM, program.dir() + "/sonikki-export"));
    const QString small = program.dir() + "/small";
    QVERIFY(QDir().mkdir(small));
    // Mounting needs root, so elsewhere the case is skipped.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", small}) != 0)
        QSKIP("a small file system cannot be mounted here (not root)");
    QProcess command;
    command.start(program.dir() + "/sonikki-export", {"--format", "txt", small + "/日記.txt"});
    command.closeWriteChannel();
    const bool finished = command.waitForFinished(60000);
    const QString said = QString::fromUtf8(command.readAllStandardError());
    // Hidden files are listed as well, and the listing is taken before unmounting so that it sees
    // the small file system's contents.
    const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
    // The file system is unmounted before any check, so a failing check does not leave it mounted.
    QProcess::execute("umount", {small});
    QVERIFY(finished);
    // A full disk gives the same exit code as an output that cannot be written.
    QCOMPARE(command.exitCode(), 6);
    QVERIFY2(said.contains("書き出せません：ディスクに空きがありません。"), qPrintable(QString(said).replace("\n", " ")));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

void ExportTest::commandLine()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(QString, holder);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    TestProgram program;
    program.addEntries(kEntries);
    if (!password.isEmpty())
        program.setPassword("", password);
    QVERIFY(QFile::copy(SONIKKI_EXPORT_PROGRAM, program.dir() + "/sonikki-export"));
    // held lives until the end of the case, so the hold lasts while the command runs.
    std::unique_ptr<HeldDiary> held;
    if (!holder.isEmpty()) {
        held = std::make_unique<HeldDiary>(program.diaryPath(), holder);
        QVERIFY(held->isHeld());
    }
    const QString path = program.dir() + "/" + output;
    QProcess command;
    command.start(program.dir() + "/sonikki-export",
                  {"--format", QFileInfo(output).suffix(), path});
    QVERIFY(command.waitForStarted());
    command.write(typed.toUtf8());
    // Closing standard input ends the input, so a command that reads a password gets only what was
    // typed.
    command.closeWriteChannel();
    QVERIFY(command.waitForFinished(60000));
    QCOMPARE(command.exitCode(), exitCode);
    // The file must exist exactly when the export succeeded, so a failure leaves no file.
    QCOMPARE(QFile::exists(path), exitCode == 0);
    if (exitCode != 0) {
        QVERIFY(!command.readAllStandardError().isEmpty());
        return;
    }
    // The file must grant no read to group or others and no write to group.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), QFile::Permissions());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (output.endsWith(".pdf"))
        QVERIFY(bytes.startsWith("%PDF"));
    else
        QCOMPARE(QJsonDocument::fromJson(bytes).array().size(), kEntries.size());
}

// The export reads the diary and writes nothing into it: an index that does
// not read is said, with what mends it.
void ExportTest::damagedTextIndexIsSaid()
{
    TestProgram program;
    program.addEntries(kEntries);
    // The temporary connection ends with this statement. In each index block with id above 10,
    // bytes 5 through 13 are overwritten while the rest is kept, since substr counts from 1.
    Connection::open(program.diaryPath(), {}, {})
        ->exec("UPDATE 日記帳_本文_data SET block = substr(block, 1, 4) || x'ffffffffffffffffff' || substr(block, 14) WHERE id > 10");
    QVERIFY(QFile::copy(SONIKKI_EXPORT_PROGRAM, program.dir() + "/sonikki-export"));
    QProcess command;
    // --contains makes the export search the text, which reads the damaged index.
    command.start(program.dir() + "/sonikki-export", {"--contains", "行目", "--format", "json", program.dir() + "/out.json"});
    QVERIFY(command.waitForFinished(60000));
    // Exit code 5 marks the damaged index, and the message names it.
    QCOMPARE(command.exitCode(), 5);
    QVERIFY(QString::fromUtf8(command.readAllStandardError()).contains("索引が壊れています"));
}

// A crash in the middle of a save left a journal: the export rolls it back
// and writes what was committed.
void ExportTest::journalOfACrashIsRolledBackFirst()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    // Sixty long entries are written, so the diary spans many pages before the journal is left.
    for (int i = 0; i < 60; ++i)
        entries.append({"2026-01-01", "題", "", "", QString("本文%1").arg(i).repeated(300)});
    program.addEntries(entries);
    leaveCrashJournal(program.diaryPath());
    // A nonempty "-journal" file beside the diary is the state that the crash left.
    QVERIFY(QFileInfo(program.diaryPath() + "-journal").size() > 0);
    QVERIFY(QFile::copy(SONIKKI_EXPORT_PROGRAM, program.dir() + "/sonikki-export"));
    QProcess command;
    command.start(program.dir() + "/sonikki-export", {"--format", "json", program.dir() + "/out.json"});
    QVERIFY(command.waitForFinished(60000));
    QCOMPARE(command.exitCode(), 0);
    QFile file(program.dir() + "/out.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // All sixty committed entries are exported.
    QCOMPARE(QJsonDocument::fromJson(written).array().size(), entries.size());
    // The export must not contain this text, so nothing of the unfinished save reaches the file.
    QVERIFY(!written.contains("書きかけ"));
}

// Ended by Ctrl-C (or another signal) at its password prompt, the export
// gives the terminal its echo back.
void ExportTest::passwordPromptGivesTheEchoBack()
{
    TestProgram program;
    program.addEntries(kEntries);
    program.setPassword("", "合言葉");
    QVERIFY(QFile::copy(SONIKKI_EXPORT_PROGRAM, program.dir() + "/sonikki-export"));
    // The test opens the master side, with O_NOCTTY so that it does not become the test's
    // controlling terminal.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0) // a container without /dev/pts
        QSKIP("no pseudo-terminals on this machine");
    QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    // The path of the terminal side, which the child opens as its own terminal.
    const QByteArray side = ::ptsname(terminal);
    const QByteArray executable = QFile::encodeName(program.dir() + "/sonikki-export");
    const QByteArray output = QFile::encodeName(program.dir() + "/out.json");
    const pid_t child = ::fork();
    if (child == 0) { // the export on a terminal of its own, as typed into one
        ::setsid();
        const int own = ::open(side.constData(), O_RDWR);
        ::dup2(own, 0), ::dup2(own, 1), ::dup2(own, 2);
        ::execl(executable.constData(), executable.constData(), "--format", "json", output.constData(), nullptr);
        ::_exit(127);
    }
    QByteArray shown;
    // The master is read until the prompt appears or 20 seconds pass; the timer is started on the
    // first check by the comma expression, since it has no valid start before that.
    for (QElapsedTimer waited; !shown.contains("パスワード") && (waited.isValid() || (waited.start(), true)) && waited.elapsed() < 20000;) {
        pollfd ready{terminal, POLLIN, 0};
        char bytes[256];
        if (::poll(&ready, 1, 100) > 0)
            if (const ssize_t read = ::read(terminal, bytes, sizeof bytes); read > 0)
                shown.append(bytes, read);
    }
    QVERIFY(shown.contains("パスワード"));
    // A second handle on the terminal side lets the test read the mode that the export sets.
    const int watch = ::open(side.constData(), O_RDWR | O_NOCTTY);
    termios mode = {};
    // This is retried, since echo may be turned off only after the prompt has been shown.
    QTRY_VERIFY(::tcgetattr(watch, &mode) == 0 && !(mode.c_lflag & ECHO)); // typing is not shown
    ::kill(child, SIGINT);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Ended by the signal (a sanitizer's runtime may turn that into an exit of its own).
    QVERIFY(WIFSIGNALED(status) ? WTERMSIG(status) == SIGINT : WEXITSTATUS(status) != 0);
    // The child has ended, so the echo seen here is the mode it left behind.
    QCOMPARE(::tcgetattr(watch, &mode), 0);
    QVERIFY(mode.c_lflag & ECHO);
    ::close(watch);
    ::close(terminal);
    // An interrupted export writes no output file.
    QVERIFY(!QFile::exists(program.dir() + "/out.json"));
}

// The test runs without a GUI application, and the moc file is included because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(ExportTest)
#include "tst_export.moc"
