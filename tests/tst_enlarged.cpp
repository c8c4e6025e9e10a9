/*
 * Tests the enlarged view's look and behaviour: how the settings file at shared().SettingsFilePath
 * is read, rewritten or left alone, the exact bytes written, how stored colours and font names
 * turn into what is shown, where the view is placed, and how it follows the browse window's list
 * and the settings dialog. Each test starts from a TestProgram and reaches its windows through
 * D_MAIN, KAKU_GREP::open and WindowRegistry. The settings file is the state compared before and
 * after each step. settingsDialog swaps the common dialogs' colour and font handlers and clears
 * them at its end, before fontDialogStartsOnTheSample needs the real font dialog.
 */
#include "testsupport.h"

#include "platform/commondialog.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "windows/browse/D_PRN.h"
#include "windows/enlarged/KAKUDAI_SET.h"
#include "windows/enlarged/KAKU_GREP.h"
#include "windows/enlarged/displaysettings.h"
#include "windows/main/D_MAIN.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableView>
#include <QtTest>

namespace {
// Marks both "write no file" in a data row and readFile's result when the file cannot be opened,
// so a missing file differs from an empty one.
const QByteArray kAbsent = "<absent>";
// In the afterwards column this means the file must end up holding exactly the writer's bytes for
// the applied look; an empty afterwards means the file must be left byte for byte as given.
const QByteArray kRewritten = "<rewritten from the look>";

// Qt's name for the CP932 codec, in which the settings file keeps font names, so expected bytes
// match the writer's.
QByteArray cp932(const QString &text)
{
    return QStringEncoder("windows-31j").encode(text);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : kAbsent;
}

// A failing QVERIFY here returns only from this helper; the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Below the date, to the window's edges.
QRect textArea(const KAKU_GREP *view)
{
    // Used to check Text1's geometry after each resize, restore, maximize and step.
    return view->centralWidget()->rect().adjusted(0, view->Label1->height(), 0, 0);
}

// Arguments follow DisplaySettings' member order: background, foreground, font name, size, bold,
// italic, the same order as the file's six lines.
DisplaySettings look(qint32 bg, qint32 fg, const QString &font, double size, bool bold, bool italic)
{
    return DisplaySettings{bg, fg, font, size, bold, italic};
}
} // namespace

class EnlargedViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void loading_data();
    void loading();
    void writtenBytes();
    void coloursAndFonts();
    void placement();
    void showsTheChosenEntry();
    void readsOnThroughTheList();
    void settingsDialog();
    void menuMnemonics();
    void fontDialogStartsOnTheSample_data();
    void fontDialogStartsOnTheSample();
    void firstShowingLooksAsTheFileItWrites();
};

void EnlargedViewTest::loading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<DisplaySettings>("applied");
    QTest::addColumn<QByteArray>("afterwards");
    const DisplaySettings initial;
    // Six CRLF lines: numbers padded with a space on each side, the name in CP932, booleans as
    // True and False.
    const QByteArray good = " 16777215 \r\n 255 \r\n" + cp932("ＭＳ Ｐ明朝") + "\r\n 10.5 \r\nTrue\r\nFalse\r\n";
    const DisplaySettings goodLook = look(16777215, 255, "ＭＳ Ｐ明朝", 10.5, true, false);

    QTest::newRow("missing") << kAbsent << initial << kRewritten;
    // Expecting the same bytes afterwards shows that 10.5 is read and that writing it back
    // reproduces the file exactly.
    QTest::newRow("good, 10.5 between blanks") << good << goodLook << good;
    // One line short: the whole file is rejected, the initial look applies and the file is
    // rewritten.
    QTest::newRow("five lines") << QByteArray(" 1 \r\n 2 \r\nx\r\n 9 \r\nTrue\r\n") << initial << kRewritten;
    QTest::newRow("bad first line") << QByteArray("blue\r\n 2 \r\nx\r\n 9 \r\nTrue\r\nTrue\r\n") << initial << kRewritten;
    // The expected look keeps both colours and the name, takes the initial size, and has both
    // flags false though the file says True.
    QTest::newRow("bad fourth line")
        << QByteArray(" 1 \r\n 2 \r\nFontX\r\nbig\r\nTrue\r\nTrue\r\n")
        << look(1, 2, "FontX", initial.fontSize, false, false) << kRewritten;
    // Large negative values are kept as read and the file is left alone; coloursAndFonts maps
    // these two to the palette's Base and Text.
    QTest::newRow("system colours")
        << QByteArray("-2147483643 \r\n-2147483640 \r\nA\r\n 12 \r\nFalse\r\nTrue\r\n")
        << look(-2147483643, -2147483640, "A", 12, false, true) << QByteArray();
    QTest::newRow("no newline at the end")
        << QByteArray(" 1 \r\n 2 \r\nA\r\n 9 \r\nTrue\r\nFalse") << look(1, 2, "A", 9, true, false) << QByteArray();
    // 3 << 20 is 3,145,728 digits on one line, which is rejected.
    QTest::newRow("a huge line") << QByteArray(3 << 20, '7') + "\r\n" << initial << kRewritten;
    // The length 17 is given because the literal starts with a NUL byte: 3 bytes plus seven CRLF
    // pairs.
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe\r\n\r\n\r\n\r\n\r\n\r\n\r\n", 17) << initial << kRewritten;
    // A UTF-8 byte order mark, LF endings and lowercase booleans are still accepted, and the file
    // is not rewritten.
    QTest::newRow("UTF-8 with LF only")
        << QByteArray("\xEF\xBB\xBF 0 \n 65280 \nＭＳ ゴシック\n 20 \ntrue\nfalse\n")
        << look(0, 65280, "ＭＳ ゴシック", 20, true, false) << QByteArray();
}

void EnlargedViewTest::loading()
{
    QFETCH(QByteArray, file);
    QFETCH(DisplaySettings, applied);
    QFETCH(QByteArray, afterwards);
    TestProgram program;
    const QString path = shared().SettingsFilePath;
    // With kAbsent nothing is written, so the load meets no file.
    if (file != kAbsent)
        writeFile(path, file);
    QPlainTextEdit area;
    LoadDisplaySettings(&area, true);
    QCOMPARE(lookOf(&area), applied);
    if (afterwards == kRewritten)
        QCOMPARE(readFile(path), DisplaySettingsFormat::write(applied));
    else if (afterwards.isEmpty())
        QCOMPARE(readFile(path), file);
    else
        QCOMPARE(readFile(path), afterwards);

    // Without create-when-unreadable a bad file is left alone.
    if (afterwards == kRewritten && file != kAbsent) {
        // The first load replaced the bad bytes, so they are written again before the second load.
        writeFile(path, file);
        QPlainTextEdit other;
        LoadDisplaySettings(&other, false);
        QCOMPARE(readFile(path), file);
    }
}

void EnlargedViewTest::writtenBytes()
{
    // Positive numbers carry a leading space, negative ones only the trailing one; the size is
    // written with a dot.
    QCOMPARE(DisplaySettingsFormat::write(look(255, -2147483640, "ＭＳ 明朝", 10.5, true, false)),
             " 255 \r\n-2147483640 \r\n" + cp932("ＭＳ 明朝") + "\r\n 10.5 \r\nTrue\r\nFalse\r\n");
    // A name CP932 cannot hold keeps what it can; the rest becomes "?".
    QCOMPARE(DisplaySettingsFormat::write(look(0, 0, "Font😀", 9, false, false)).split('\n').at(2),
             QByteArray("Font?\r"));
}

void EnlargedViewTest::coloursAndFonts()
{
    // A Windows font name shows in the installed font of the same role.
    QPlainTextEdit area;
    // The family actually used differs from the name, while lookOf still reports the name as set,
    // for a known and for an unknown font alike.
    applyLook(&area, look(0, 0, "ＭＳ Ｐ明朝", 12, false, false));
    QCOMPARE(QFontInfo(area.font()).family(), QString("Noto Serif CJK JP"));
    QCOMPARE(lookOf(&area).fontName, QString("ＭＳ Ｐ明朝"));
    applyLook(&area, look(0, 0, "A font this machine lacks", 12, false, false));
    QCOMPARE(QFontInfo(area.font()).family(), QString("Noto Sans CJK JP"));
    QCOMPARE(lookOf(&area).fontName, QString("A font this machine lacks"));

    using namespace DisplaySettingsFormat;
    // Values read as 0x00BBGGRR: 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF, and fromColor
    // packs them back the same way.
    QCOMPARE(toColor(0x00FF8040), QColor(0x40, 0x80, 0xFF));
    QCOMPARE(fromColor(QColor(0x40, 0x80, 0xFF)), 0x00FF8040);
    QCOMPARE(toColor(-2147483643), QGuiApplication::palette().color(QPalette::Base));
    QCOMPARE(toColor(-2147483640), QGuiApplication::palette().color(QPalette::Text));
}

void EnlargedViewTest::placement()
{
    // Both expected rects are three quarters of the area each way, 7/32 of its width from the left
    // and a tenth of its height from the top: 1024 × 7/32 = 224, 768 / 10 = 76.8, which rounds to
    // 77.
    QCOMPARE(KAKU_GREP::placement(QRect(0, 0, 1024, 768)), QRect(224, 77, 768, 576));
    QCOMPARE(KAKU_GREP::placement(QRect(0, 0, 1920, 1080)), QRect(420, 108, 1440, 810));
}

void EnlargedViewTest::showsTheChosenEntry()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "一日目", "", "", "最初の本文"}, {"2026-01-02", "二日目", "", "", "二つ目の本文"}});
    D_MAIN::open()->Command2->click();
    auto *browse = WindowRegistry::find<D_PRN>();
    QVERIFY(browse);
    // Row 1 is the second entry, as rows count from zero.
    browse->DBGrid1->selectRow(1);
    browse->Command9->click();
    auto *view = WindowRegistry::find<KAKU_GREP>();
    QVERIFY(view);
    QCOMPARE(view->Text1->toPlainText(), QString("二つ目の本文"));
    QCOMPARE(view->windowTitle(), QString("拡大表示 ： 【タイトル】二日目"));
    QApplication::setActiveWindow(view);
    // No file existed before, so after the view is shown and made active the file holds the
    // default look's bytes.
    QCOMPARE(readFile(shared().SettingsFilePath), DisplaySettingsFormat::write(DisplaySettings()));

    view->resize(500, 300);
    QCOMPARE(view->Text1->geometry(), textArea(view));
    // Minimizing and restoring comes before the next resize, so the layout is checked after both.
    view->showMinimized();
    view->showNormal();
    view->resize(640, 420);
    QCOMPARE(view->Text1->geometry(), textArea(view));
    // Unlike the entry and browse windows, it maximizes, the text filling it.
    QVERIFY(view->windowFlags() & Qt::WindowMaximizeButtonHint);
    view->showMaximized();
    // A short wait lets the maximize take effect before isMaximized is read.
    QTest::qWait(100);
    QVERIFY(view->isMaximized());
    QCOMPARE(view->Text1->geometry(), textArea(view));
    view->showNormal();

    browse->close(); // closes the enlarged view too
    QVERIFY(!WindowRegistry::find<KAKU_GREP>());
}

// 次 and 前 (and their keys) step through the browse window's list as it
// stands, which follows; the date is shown with its weekday, and the text
// keeps a margin that grows with the font.
void EnlargedViewTest::readsOnThroughTheList()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "元日", "", "", "一つ目"}, {"2026-01-02", "二日", "旅", "", "二つ目"},
                        {"2026-01-03", "三日", "", "", "三つ目"}, {"2026-01-04", "四日", "旅", "", "四つ目"}});
    D_MAIN::open()->Command2->click();
    auto *browse = WindowRegistry::find<D_PRN>();
    QVERIFY(browse);
    browse->DBCombo4->setEditText("旅");
    // Only the entries of 1月2日 and 1月4日 carry the key 旅, leaving two rows.
    browse->Command1->click(); // the two entries of the key
    QCOMPARE(browse->DBGrid1->model()->rowCount(), 2);
    browse->Command9->click();
    auto *view = WindowRegistry::find<KAKU_GREP>();
    QVERIFY(view);
    QApplication::setActiveWindow(view);
    QCOMPARE(view->Label1->text(), QString("2026年1月2日（金）"));
    QCOMPARE(view->Text1->toPlainText(), QString("二つ目"));
    // The margin must be at least half the font's line height.
    QVERIFY(view->Text1->document()->documentMargin() >= view->Text1->fontMetrics().height() / 2);

    struct Step {
        Qt::Key key;
        const char *text, *title, *date;
        int row;
    };
    // PageDown moves to the second row and a second PageDown stays there; PageUp returns to the
    // first row and stays there too. Each step also moves the browse grid's current row.
    const Step steps[] = {
        {Qt::Key_PageDown, "四つ目", "拡大表示 ： 【タイトル】四日", "2026年1月4日（日）", 1},
        {Qt::Key_PageDown, "四つ目", "拡大表示 ： 【タイトル】四日", "2026年1月4日（日）", 1}, // the last stays
        {Qt::Key_PageUp, "二つ目", "拡大表示 ： 【タイトル】二日", "2026年1月2日（金）", 0},
        {Qt::Key_PageUp, "二つ目", "拡大表示 ： 【タイトル】二日", "2026年1月2日（金）", 0},
    };
    for (const Step &step : steps) {
        // The steps go to the text as Ctrl+PageDown and Ctrl+PageUp.
        QTest::keyClick(view->Text1, step.key, Qt::ControlModifier);
        QCOMPARE(view->Text1->toPlainText(), QString(step.text));
        QCOMPARE(view->windowTitle(), QString(step.title));
        QCOMPARE(view->Label1->text(), QString(step.date));
        QCOMPARE(browse->DBGrid1->currentIndex().row(), step.row);
    }
    // The steps left the view on the first row, so the menu's 次 moves to 四つ目.
    view->NEXT_DATA->trigger(); // the menu's 次（N）
    QCOMPARE(view->Text1->toPlainText(), QString("四つ目"));
    QCOMPARE(view->Text1->geometry(), textArea(view));
    QCOMPARE(view->Label1->geometry().top(), 0);
    QVERIFY(program.messages.isEmpty());
}

void EnlargedViewTest::settingsDialog()
{
    TestProgram program;
    KAKU_GREP *view = KAKU_GREP::open();
    QApplication::setActiveWindow(view);
    const QByteArray initialFile = readFile(shared().SettingsFilePath);
    // Both pickers are replaced so no dialog opens: the colour always comes back as (10, 20, 30),
    // and the font keeps the initial one but for family, size and italic.
    CommonDialog::setColorHandler([](const QColor &) { return QColor(10, 20, 30); });
    CommonDialog::setFontHandler([](const QFont &initial) {
        QFont chosen = initial;
        chosen.setFamily("Noto Serif CJK JP");
        chosen.setPointSizeF(10.5);
        chosen.setItalic(true);
        return chosen;
    });

    view->SET_DATA->trigger();
    auto *dialog = WindowRegistry::find<KAKUDAI_SET>();
    QVERIFY(dialog);
    QApplication::setActiveWindow(dialog);
    // The dialog opens with its frame aligned to the view's top right corner.
    QCOMPARE(dialog->frameGeometry().right(), view->frameGeometry().right());
    QCOMPARE(dialog->frameGeometry().top(), view->frameGeometry().top());
    dialog->Command3->click();
    // QColor(10, 20, 30) is stored as 0x00BBGGRR: 30 = 0x1E, 20 = 0x14, 10 = 0x0A.
    QCOMPARE(lookOf(dialog->Text1).background, 0x001E140A);
    dialog->Command2->click(); // キャンセル
    QApplication::setActiveWindow(view);
    // Cancelling leaves both the file and the view's look unchanged.
    QCOMPARE(readFile(shared().SettingsFilePath), initialFile);
    QCOMPARE(lookOf(view->Text1), DisplaySettings());

    view->SET_DATA->trigger();
    dialog = WindowRegistry::find<KAKUDAI_SET>();
    QApplication::setActiveWindow(dialog);
    dialog->Command3->click();
    dialog->Command5->click();
    dialog->Command1->click(); // 設定
    QVERIFY(!WindowRegistry::find<KAKUDAI_SET>());
    QApplication::setActiveWindow(view);
    // The foreground stays the default and bold ends false, while the font handler's family, size
    // and italic all apply.
    const DisplaySettings chosen = look(0x001E140A, DisplaySettings().foreground, "Noto Serif CJK JP", 10.5, false, true);
    QCOMPARE(lookOf(view->Text1), chosen);
    QCOMPARE(view->Text1->palette().color(QPalette::Base), QColor(10, 20, 30));
    QCOMPARE(view->Text1->font().pointSizeF(), 10.5);
    // Empty handlers clear the replacements, so later tests reach the real dialogs.
    CommonDialog::setColorHandler({});
    CommonDialog::setFontHandler({});
}

void EnlargedViewTest::menuMnemonics()
{
    TestProgram program;
    KAKU_GREP *view = KAKU_GREP::open();
    QApplication::setActiveWindow(view);
    // Alt+C opens the settings dialog, which is awaited with QTRY because it appears later.
    QTest::keyClick(view, Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(WindowRegistry::find<KAKUDAI_SET>());
    QApplication::setActiveWindow(view);
    QTest::keyClick(view, Qt::Key_X, Qt::AltModifier); // closes the dialog, then the view
    QTRY_VERIFY(!WindowRegistry::find<KAKU_GREP>());
    QVERIFY(!WindowRegistry::find<KAKUDAI_SET>());
}

void EnlargedViewTest::fontDialogStartsOnTheSample_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("a font of the machine, half a point") << "Noto Serif CJK JP" << 10.5 << true << false;
    QTest::newRow("a font the machine lacks") << "ＭＳ Ｐゴシック" << 12.0 << true << true;
}

// Through the real font dialog: it opens on the sample's font, and OK without
// a change followed by 設定 leaves the file as it was.
void EnlargedViewTest::fontDialogStartsOnTheSample()
{
    QFETCH(QString, font);
    QFETCH(double, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    TestProgram program;
    const QByteArray file = DisplaySettingsFormat::write(look(255, 0, font, size, bold, italic));
    writeFile(shared().SettingsFilePath, file);
    KAKU_GREP *view = KAKU_GREP::open();
    QApplication::setActiveWindow(view);
    view->SET_DATA->trigger();
    auto *settings = WindowRegistry::find<KAKUDAI_SET>();
    QVERIFY(settings);

    QFont startedOn;
    // The click below blocks in the modal font dialog, so this timer fires once that dialog is
    // running; Return presses its OK.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        startedOn = dialog->currentFont();
        QTest::keyClick(dialog, Qt::Key_Return); // OK
    });
    settings->Command5->click();
    const QString shown = QFontInfo(settings->Text1->font()).family();
    QCOMPARE(startedOn.family(), shown);
    QCOMPARE(startedOn.pointSize(), qRound(size)); // the dialog offers whole points
    QCOMPARE(startedOn.bold(), bold);
    // Italic is expected only when the shown family has a Bold Italic style.
    QCOMPARE(startedOn.italic(), italic && QFontDatabase::styles(shown).contains("Bold Italic"));
    settings->Command1->click(); // 設定
    // OK with no change, then 設定, leaves the file's bytes as written above.
    QCOMPARE(readFile(shared().SettingsFilePath), file);
}

// With no settings file yet, the first showing already has the look it writes.
void EnlargedViewTest::firstShowingLooksAsTheFileItWrites()
{
    TestProgram program;
    KAKU_GREP *view = KAKU_GREP::open();
    QApplication::setActiveWindow(view);
    // With no settings file before, the view writes the default look as soon as it opens and is
    // made active.
    QCOMPARE(readFile(shared().SettingsFilePath), DisplaySettingsFormat::write(DisplaySettings()));
    QCOMPARE(view->Text1->font().pointSizeF(), DisplaySettings().fontSize);
    QCOMPARE(QFontInfo(view->Text1->font()).family(), QString("Noto Sans CJK JP"));
}

QTEST_MAIN(EnlargedViewTest)
#include "tst_enlarged.moc"
