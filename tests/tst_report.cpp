/*
 * Tests of the diary report: each builds its own diary through TestProgram, opens it with
 * Connection::open and hands the connection to a ReportWindow, whose preview, paging, filters and
 * save, export and print buttons are then driven as a user would. Saved PDFs are read back as
 * UTF-8 text through pdftotext, so checks can search for dates, titles and body text. Messages the
 * program would show are collected in program.messages instead of appearing, and the save-file
 * dialog is replaced by a handler where a test needs to choose the path.
 */
#include "testsupport.h"

#include "platform/commondialog.h"
#include "report/report.h"
#include "report/reportwindow.h"
#include "store/connection.h"
#include "store/export.h"
#include "store/storeerror.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>

namespace {
// Returns the PDF's text as pdftotext extracts it, written to standard output by the "-" argument;
// if the tool does not finish within 60 seconds the result is empty, so every contains() check on
// it fails instead of the test hanging.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start("pdftotext", {"-enc", "UTF-8", path, "-"});
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

class ReportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pdfHoldsTheDiaryInDateOrder();
    void previewPagesThrough();
    void previewIsSharpAtAnyScale();
    void openFailuresAreExplained();
    void busyDiaryIsSaid();
    void reportOfTheChosenEntries();
    void pdfTextIsTheDiarysText();
    void stoppedPdfLeavesWhatWasThere();
    void longParagraphBrokenWithoutLoss();
    void savedFromTheWindowWhereTheUserSays();
    void printingOffersPaperOnly();
};

// The entries are added later date first, so the index comparison at the end shows the report
// orders by date, not by insertion.
void ReportTest::pdfHoldsTheDiaryInDateOrder()
{
    TestProgram program;
    program.setPassword("", "pw");
    program.addEntries({{"2026-12-13", "二番目の題", "冬", "家", "後の日の本文です。"},
                        {"2025-01-02", "一番目の題", "", "", "前の日の本文です。\n二行目。"}},
                       "pw");
    ReportWindow window(Connection::open(program.diaryPath(), Password("pw"), {false, true}));
    const QString pdf = program.dir() + "/report.pdf";
    QVERIFY(window.savePdf(pdf));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("そらみデータベースレポート"), qPrintable(text));
    for (const char *expected : {"2025年1月2日（木）", "一番目の題", "前の日の本文です。", "二行目。", "2026年12月13日（日）",
                                 "後の日の本文です。", "冬", "1 ページ"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(text.indexOf("一番目の題") < text.indexOf("二番目の題"));
}

void ReportTest::previewPagesThrough()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    // The day cycles through 01 to 28: i = 0 gives 2026-01-01, i = 27 gives 2026-01-28, and i = 28
    // starts again at 01, so several entries share a date.
    for (int i = 0; i < 40; ++i)
        entries.append({QString("2026-01-%1").arg(i % 28 + 1, 2, 10, QChar('0')), QString("題%1").arg(i), "", "",
                        QString("長い本文。").repeated(60)});
    program.addEntries(entries);
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    QVERIFY(!window.PreviousPage->isEnabled());
    int pages = 1;
    // The cap of 200 clicks keeps the loop finite should NextPage never become disabled.
    while (window.NextPage->isEnabled() && pages < 200) {
        window.NextPage->click();
        ++pages;
    }
    QVERIFY(pages > 3);
    QVERIFY(window.PageLabel->text().startsWith(QString::number(pages) + " ページ"));
    QVERIFY(window.PreviousPage->isEnabled());
}

// CTest runs this once more at twice the scale (QT_SCALE_FACTOR=2).
void ReportTest::previewIsSharpAtAnyScale()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "題", "", "", "本文"}});
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    const qreal ratio = window.Preview->devicePixelRatioF();
    const QPixmap page = window.Preview->pixmap();
    QCOMPARE(page.devicePixelRatio(), ratio);
    // At a ratio of 2 the pixmap is 1190 by 1684 pixels while the widget stays 595 by 842, so the
    // page is drawn at the screen's full resolution.
    QCOMPARE(page.size(), (QSizeF(595, 842) * ratio).toSize());
    QCOMPARE(window.Preview->size(), QSize(595, 842)); // the same size on the screen
}

void ReportTest::openFailuresAreExplained()
{
    TestProgram program;
    program.setPassword("", "pw");
    QString problem;
    {
        // Made from the documented table alone: the report makes the indexes it reads by.
        auto connection = Connection::open(program.diaryPath(), Password("pw"), {});
        // The connection closes at the end of this block, before openDiary reopens the file
        // without the index.
        connection->exec("DROP INDEX 日記帳_日付");
    }
    auto opened = ReportWindow::openDiary(program.dir(), Password("pw"), &problem);
    QVERIFY(opened);
    ReportWindow(std::move(opened)).savePdf(program.dir() + "/without-indexes.pdf");
    QVERIFY(program.messages.isEmpty());
    QVERIFY(QFile::exists(program.dir() + "/without-indexes.pdf"));
    // An empty password and a wrong one both give the same wrong-password text.
    QVERIFY(!ReportWindow::openDiary(program.dir(), Password(""), &problem));
    QCOMPARE(problem, QString("パスワードが違います。"));
    QVERIFY(!ReportWindow::openDiary(program.dir(), Password("-pw"), &problem));
    QCOMPARE(problem, QString("パスワードが違います。"));
    {
        // While this connection is held, openDiary refuses and names the password window; the
        // block ends it before the file is removed below.
        auto exclusive = Connection::open(program.diaryPath(), Password("pw"), {true, false});
        QVERIFY(!ReportWindow::openDiary(program.dir(), Password("pw"), &problem));
        QVERIFY(problem.startsWith("日記帳は「パスワード設定」で使用中です。"));
    }
    QFile::remove(program.diaryPath());
    QVERIFY(!ReportWindow::openDiary(program.dir(), Password("pw"), &problem));
    QCOMPARE(problem, "日記帳『" + program.diaryPath() + "』が見つかりません。");
    // A file holding only the header text exists but cannot be read as a diary, so it is reported
    // as damaged rather than missing.
    QFile damaged(program.diaryPath());
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("SQLite format 3");
    damaged.close();
    QVERIFY(!ReportWindow::openDiary(program.dir(), Password(""), &problem));
    QVERIFY(problem.endsWith("が壊れているため開けません。"));
}

// Another program writes for a long time while pages are turned and a PDF
// is saved: the report says so and goes on; no half PDF is left.
void ReportTest::busyDiaryIsSaid()
{
    TestProgram program;
    QList<TestProgram::Entry> entries;
    for (int i = 0; i < 40; ++i)
        entries.append({"2026-01-01", QString("題%1").arg(i), "", "", QString("長い本文。").repeated(60)});
    program.addEntries(entries);
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    const QString pdf = program.dir() + "/report.pdf";
    {
        // While held, the page turn leaves the label on page 1 and savePdf throws without creating
        // the file; afterwards exactly one message has been shown for both failures.
        HeldDiary held(program.diaryPath(), "writing");
        QVERIFY(held.isHeld());
        window.NextPage->click();
        QVERIFY(window.PageLabel->text().startsWith("1 ページ"));
        QVERIFY_THROWS_EXCEPTION(StoreError, window.savePdf(pdf));
        QVERIFY(!QFile::exists(pdf));
    }
    QCOMPARE(program.messageTexts(), QStringList{kDiaryBusy});
    window.NextPage->click();
    QVERIFY(window.PageLabel->text().startsWith("2 ページ"));
    QVERIFY(window.savePdf(pdf));
}

// The preview, the PDF and the header follow what the user chose.
void ReportTest::reportOfTheChosenEntries()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "元日", "", "", "初詣に行った。"},
                        {"2026-02-14", "バレンタイン", "", "", "チョコレート"},
                        {"2026-03-01", "三月", "旅行", "", "海へ行った。"},
                        {"", "日付なし", "", "", "海の話"}});
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    // Four entries, the undated one included. The range 2026-02-14 to 2026-03-01 keeps two; adding
    // 海 keeps only the 03-01 entry, since the undated 海の話 lies outside the range.
    QVERIFY(window.PageLabel->text().endsWith("（4 件）"));
    window.RangeCheck->setChecked(true);
    window.FromDate->setDate(QDate(2026, 2, 14));
    window.ToDate->setDate(QDate(2026, 3, 1));
    window.ChooseButton->click();
    QVERIFY(window.PageLabel->text().endsWith("（2 件）"));
    window.Contains->setText("海");
    QTest::keyClick(window.Contains, Qt::Key_Return);
    QVERIFY(window.PageLabel->text().endsWith("（1 件）"));
    const QString pdf = program.dir() + "/chosen.pdf";
    QVERIFY(window.savePdf(pdf));
    // Masking to the low twelve bits compares only the permission bits, which must be owner read
    // and write and nothing else.
    QCOMPARE(QFile::permissions(pdf) & 0x0fff, QFile::ReadUser | QFile::WriteUser); // 0600
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("海へ行った。"), qPrintable(text));
    QVERIFY(text.contains("（1 件）"));
    for (const char *left : {"初詣", "チョコレート", "海の話"})
        QVERIFY2(!text.contains(QString::fromUtf8(left)), left);
    window.RangeCheck->setChecked(false);
    window.ChooseButton->click();
    QVERIFY(window.PageLabel->text().endsWith("（2 件）")); // 海 in any entry
    QVERIFY(program.messages.isEmpty());
}

// Searching or copying from the PDF gives the characters written: 月 stays
// 月, not the radical ⽉ that the font draws with the same glyph; digits
// after Latin letters, characters outside the BMP and emoji stay too.
void ReportTest::pdfTextIsTheDiarysText()
{
    TestProgram program;
    // Full-width, half-width, circled and enclosed characters, a surrogate pair and an emoji sit
    // in one string, which must come back whole from the PDF.
    const QString text = "月火水木金土日、一二三。入力して見た子の言葉（全角）と吉野家、ｶﾀｶﾅ、①㈱。No.1 A1B 10 11 𠮷野家😀";
    program.addEntries({{"2026-01-01", "月曜日", "", "", text}});
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    const QString pdf = program.dir() + "/exact.pdf";
    QVERIFY(window.savePdf(pdf));
    const QString extracted = pdfText(pdf);
    QVERIFY2(extracted.contains(text), qPrintable(extracted));
    QVERIFY(extracted.contains("月曜日"));
    QVERIFY(extracted.contains("2026年1月1日"));
}

// Stopped from its progress window, the PDF is not written: a file of that
// name keeps what it held.
void ReportTest::stoppedPdfLeavesWhatWasThere()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "一", "", "", "一日目"}, {"2026-01-02", "二", "", "", "二日目"},
                        {"2026-01-03", "三", "", "", "三日目"}});
    auto connection = Connection::open(program.diaryPath(), {}, {false, true});
    Report report(*connection);
    const QString pdf = program.dir() + "/stopped.pdf";
    QFile earlier(pdf);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    QList<int> entries;
    // The callback returns entry < 2: true for entry 1, false for entry 2, which stops the
    // writing, so exactly entries 1 and 2 are reported and saveOwnerOnly returns false.
    QVERIFY(!Export::saveOwnerOnly(pdf, [&](QIODevice &out) {
        return report.writePdf(out, [&](int, int entry) {
            entries << entry;
            return entry < 2;
        });
    }));
    QCOMPARE(entries, (QList<int>{1, 2}));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The file written before the stopped save still holds its earlier bytes.
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
}

// One paragraph far longer than the pieces the report breaks into lines at a
// time: every character reaches the PDF once, in order, and the preview pages
// through it.
void ReportTest::longParagraphBrokenWithoutLoss()
{
    TestProgram program;
    QString text;
    // Six thousand numbered pieces, each with a character outside the BMP, make one paragraph with
    // no line break.
    for (int i = 0; i < 6000; ++i)
        text += QString("第%1行𠮷。").arg(i);
    program.addEntries({{"2026-01-01", "長い", "", "", text + "\n\n最後の段落"}});
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    int pages = 1;
    while (window.NextPage->isEnabled() && pages < 500) {
        window.NextPage->click();
        ++pages;
    }
    QVERIFY(pages > 5);
    const QString pdf = program.dir() + "/long.pdf";
    QVERIFY(window.savePdf(pdf));
    QString extracted = pdfText(pdf);
    // Each page says which it is of how many.
    QStringList pdfPages = extracted.split('\f');
    if (pdfPages.last().trimmed().isEmpty())
        pdfPages.removeLast();
    QVERIFY(pdfPages.size() > 5);
    for (int i = 0; i < pdfPages.size(); ++i)
        QVERIFY2(pdfPages[i].contains(QString("%1 / %2 ページ").arg(i + 1).arg(pdfPages.size())), qPrintable(pdfPages[i].left(200)));
    // Line breaks are removed because the extracted text breaks lines where the report wrapped
    // them, which would split the pieces searched for.
    extracted.remove('\n');
    // Every seventh piece is checked; a count of exactly one catches both lost and repeated text,
    // and 第1行 cannot match inside 第11行.
    for (int i = 0; i < 6000; i += 7) {
        const QString line = QString("第%1行𠮷。").arg(i);
        QCOMPARE(extracted.count(line), 1);
    }
    QVERIFY(extracted.contains("最後の段落"));
    QVERIFY(extracted.indexOf("第5999行𠮷。") < extracted.indexOf("最後の段落"));
}

// PDFに保存 and 書き出し propose a file in the documents folder, write the
// chosen entries owner-only in the format the file's ending names (text
// without a known one), and say where they wrote; a file that cannot be
// written is said too.
void ReportTest::savedFromTheWindowWhereTheUserSays()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "元日", "", "", "初詣に行った。"},
                        {"2026-03-01", "三月", "旅行", "", "# 海へ行った。"}});
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    window.Contains->setText("海");
    window.ChooseButton->click();
    QStringList proposed;
    QString chosenPath;
    // The handler records each offered path and cancels while chosenPath is empty, otherwise it
    // answers with that path.
    CommonDialog::setSaveFileHandler([&](const QString &offered) {
        proposed << offered;
        return chosenPath.isEmpty() ? std::nullopt : std::optional<QString>(chosenPath);
    });
    // Messages are cleared before each click, so value(0) is the click's first message, or an
    // empty string when nothing was said.
    const auto saved = [&](QPushButton *button, const QString &path) {
        chosenPath = path;
        program.messages.clear();
        button->click();
        return program.messageTexts().value(0);
    };
    const QString documents = CommonDialog::documentsFolder();
    QCOMPARE(saved(window.ExportButton, {}), QString()); // cancelled: nothing written, nothing said
    QCOMPARE(proposed, QStringList{documents + "/日記帳.txt"});

    const QString markdown = program.dir() + "/海.md";
    QCOMPARE(saved(window.ExportButton, markdown), "ファイルを保存しました：\r\n『" + markdown + "』");
    QCOMPARE(QFile::permissions(markdown) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    QFile file(markdown);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // A leading # in the body is written escaped in the Markdown export, so it is not read as a
    // heading.
    QVERIFY2(written.contains("\\# 海へ行った。") && !written.contains("初詣"), qPrintable(written));

    const QString plain = program.dir() + "/海";
    // A path without an ending is saved as text, with .txt added to the name.
    QCOMPARE(saved(window.ExportButton, plain), "ファイルを保存しました：\r\n『" + plain + ".txt』");
    QVERIFY(QFile::exists(plain + ".txt"));

    const QString pdf = program.dir() + "/海.pdf";
    QCOMPARE(saved(window.PdfButton, pdf), "PDFを保存しました：\r\n『" + pdf + "』");
    QCOMPARE(proposed.last(), documents + "/日記帳.pdf");
    QVERIFY(pdfText(pdf).contains("海へ行った。"));

    // The folder ない does not exist, so the export fails and says so with a warning icon.
    const QString nowhere = program.dir() + "/ない/海.json";
    QCOMPARE(saved(window.ExportButton, nowhere), "ファイルを保存できませんでした。\r\n『" + nowhere + "』");
    QCOMPARE(program.messages[0].icon, MessageBox::Icon::Warning);
    // The handler is reset so later tests get the real dialog.
    CommonDialog::setSaveFileHandler({});
}

// 印刷 prints on paper with the PDF's margins of 15 mm; a file is made with
// PDFに保存 only, so the print dialog offers no printing into a file.
void ReportTest::printingOffersPaperOnly()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "元日", "", "", "初詣に行った。"}});
    ReportWindow window(Connection::open(program.diaryPath(), {}, {false, true}));
    bool dialogShown = false, toFile = true;
    QMarginsF margins;
    // The zero-delay timer fires once the print dialog's modal loop is running; it reads the
    // options and margins, then rejects the dialog.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogShown = true;
        toFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
        margins = dialog->printer()->pageLayout().margins(QPageLayout::Millimeter);
        dialog->reject();
    });
    window.PrintButton->click();
    QVERIFY(dialogShown);
    QVERIFY(!toFile);
    QCOMPARE(margins, QMarginsF(15, 15, 15, 15));
    // Rejecting the print dialog shows no message.
    QVERIFY(program.messages.isEmpty());
}

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
