/*
 * Checks how the diary program's windows look and where they sit, plus the installed layout of the
 * program. The window tests open windows through D_MAIN's buttons or the windows' own open calls,
 * find them again through WindowRegistry, and inspect their geometry, captions, fonts and colours.
 * Each test makes its own TestProgram, and several call closeAllWindows before ending so the next
 * test starts with no windows registered. Readability is measured on grabbed pixels by the
 * contrast helper. The install test runs cmake into a temporary prefix, then starts the installed
 * program offscreen and reinstalls over it.
 */
#include "testsupport.h"

#include "platform/formwindow.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "startup/startup.h"
#include "windows/browse/D_PRN.h"
#include "windows/enlarged/KAKUDAI_SET.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/SO_VER.h"
#include "windows/password/DB_PASWARD.h"
#include "windows/password/DB_PASWARD_SET.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QtTest>

namespace {
// Every window of the program, made afresh.
QList<FormWindow *> everyWindow()
{
    // Command1 and Command2 open the entry window and the browse window, which are then fetched
    // from the registry by type.
    D_MAIN *main = D_MAIN::open();
    main->Command1->click();
    main->Command2->click();
    QList<FormWindow *> windows = {main, SO_VER::open(), new DB_PASWARD,
                                   qobject_cast<FormWindow *>(WindowRegistry::find<D_WRITE>()),
                                   qobject_cast<FormWindow *>(WindowRegistry::find<D_PRN>())};
    WindowRegistry::close<D_WRITE>();
    WindowRegistry::close<D_PRN>();
    // The password-setting window and the enlarged-view window are opened only after the entry and
    // browse windows have been closed in the registry.
    windows << DB_PASWARD_SET::open() << KAKUDAI_SET::open();
    return windows;
}
// The contrast (1 to 21) between a picture's ground, its commonest colour,
// and the colour that stands out most from it.
double contrast(const QImage &picture, std::optional<QColor> ground = std::nullopt)
{
    // Relative luminance of an sRGB colour: each channel is linearised and weighted, so white
    // gives 1 and black gives 0.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Converting first makes the alpha test below work whatever format the picture came in.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    // Only fully opaque pixels are counted, so the transparent corners of an icon neither become
    // the ground nor count as a colour that stands out.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    // Without a given ground the commonest opaque colour is used. The search starts from key 0,
    // which is transparent and so never counted, so any counted colour beats it; on a tie,
    // whichever colour the hash yields first wins.
    if (!ground) {
        QRgb commonest = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(commonest))
                commonest = it.key();
        ground = QColor(commonest);
    }
    const double g = luminance(*ground);
    // Starting at 1 means a picture with a single colour, or with no opaque pixels, gives 1.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = luminance(QColor(it.key()));
        // The ratio is always taken lighter over darker: white on black gives (1 + 0.05) / (0 +
        // 0.05) = 21, and a colour against itself gives 1.
        best = std::max(best, (std::max(l, g) + 0.05) / (std::min(l, g) + 0.05));
    }
    return best;
}
} // namespace

class LooksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void geometryScalesWithDpi_data();
    void geometryScalesWithDpi();
    void nothingClippedOrOverlapping();
    void largerWindowsGiveTheRoomToTheText();
    void calendarHeaderReadsYearFirst();
    void darkThemeKeepsEverythingReadable();
    void promptLabelKeepsClearOfItsBox();
    void fontRoles_data();
    void fontRoles();
    void installedProgramStarts();
};

void LooksTest::geometryScalesWithDpi_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::newRow("96 dpi") << qreal(96);
    QTest::newRow("192 dpi") << qreal(192);
}

void LooksTest::geometryScalesWithDpi()
{
    QFETCH(qreal, dpi);
    TestProgram program;
    Twips::setDpiOverride(dpi);
    // At 96 dpi the scale is 1 and at 192 dpi it is 2, so each size given at 96 dpi is simply
    // multiplied.
    const int scale = int(dpi / 96);
    D_MAIN *main = D_MAIN::open();
    // As wide as its menu bar's items need, where the font makes them wider.
    const int width = std::max(177 * scale, main->menuBar()->sizeHint().width());
    QCOMPARE(main->centralWidget()->size(), QSize(width, 121 * scale));
    // Widened, it keeps its buttons in the middle.
    QCOMPARE(main->Command2->geometry(), QRect(QPoint(24 * scale + (width - 177 * scale) / 2, 24 * scale), QSize(129, 17) * scale));
    main->Command1->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    QCOMPARE(entry->centralWidget()->size(), QSize(577, 393) * scale);
    QCOMPARE(entry->Text2->geometry(), QRect(QPoint(8, 168) * scale, QSize(561, 169) * scale));
    // At the place given, unless the window is larger than the screen: its
    // title bar then stays on the screen.
    const QRect screen = entry->screen()->availableGeometry();
    // The window is placed 100 twips from the screen's corner, at 1440 twips to the inch:
    // qRound(100 * 96 / 1440) = 7 pixels at 96 dpi, and qRound(13.33) = 13 pixels at 192 dpi.
    const QRect given(QPoint(1, 1) * qRound(100 * dpi / 1440), entry->frameGeometry().size());
    if (screen.contains(given))
        QCOMPARE(entry->frameGeometry(), given);
    else
        QVERIFY(screen.contains(entry->frameGeometry().topLeft()));
    closeAllWindows();
    // The override is set through a static call rather than on one window, so it is put back to 0
    // before the next row runs.
    Twips::setDpiOverride(0);
}

// At the screen's dpi every control lies inside its window, no two overlap,
// every caption fits its control, and the title bar has room for the whole
// title (the narrow password prompt widens, its controls in the middle).
void LooksTest::nothingClippedOrOverlapping()
{
    TestProgram program;
    for (FormWindow *window : everyWindow()) {
        window->show();
        QVERIFY2(window->width() >= window->titleBarWidth(), qPrintable(window->objectName() + " cuts its title"));
        // The label's centre and half the width are both whole pixels rounded separately, so they
        // may differ by one.
        if (auto *prompt = qobject_cast<DB_PASWARD *>(window))
            QVERIFY(qAbs(prompt->Label1->geometry().center().x() - prompt->centralWidget()->width() / 2) <= 1);
        QWidget *canvas = window->centralWidget();
        QList<QWidget *> controls;
        // Only controls placed straight on the central widget are compared, since nested children
        // have their own parent's coordinates; controls that were hidden are skipped.
        for (QWidget *child : canvas->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                controls << child;
        for (int i = 0; i < controls.size(); ++i) {
            QWidget *c = controls[i];
            const QString where = window->objectName() + "/" + c->objectName() + " " + c->accessibleName();
            QVERIFY2(canvas->rect().contains(c->geometry()), qPrintable(where + " lies outside"));
            // The places given overlap by less than a pixel in a few spots (a label a
            // little taller than the gap below it); anything more is a fault.
            for (int j = i + 1; j < controls.size(); ++j) {
                const QRect shared = c->geometry().intersected(controls[j]->geometry());
                // For example, a label 14 pixels tall above a gap of 13 pixels shares a one-pixel
                // strip with the control below and passes.
                QVERIFY2(shared.isEmpty() || shared.height() <= 1 || shared.width() <= 1,
                         qPrintable(where + " overlaps " + controls[j]->objectName()));
            }
            QString caption;
            // A button with an icon has no caption to measure, so it keeps the empty string and
            // passes with its width of zero advance.
            if (auto *button = qobject_cast<QAbstractButton *>(c); button && button->icon().isNull())
                caption = button->text();
            if (auto *label = qobject_cast<QLabel *>(c))
                caption = label->text();
            // The allowance is room taken by the control itself: 20 pixels for a check box's box
            // and 4 for a push button's frame.
            const int extra = qobject_cast<QCheckBox *>(c) ? 20 : qobject_cast<QPushButton *>(c) ? 4 : 0;
            QVERIFY2(c->fontMetrics().horizontalAdvance(caption) + extra <= c->width(),
                     qPrintable(where + " cuts its caption"));
        }
        window->close();
    }
}

// Dragged larger, the entry window gives the room to the diary text and the
// browse window to the grid and the text; the rest keep to the nearest edge.
void LooksTest::largerWindowsGiveTheRoomToTheText()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    main->Command1->click();
    main->Command2->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    auto *browse = WindowRegistry::find<D_PRN>();
    struct Expected {
        QWidget *control;
        int dx, dy, dw, dh; // moved, grown
    };
    // Records each control's geometry, grows the window by 200 by 150, and expects each control to
    // move by dx,dy and grow by dw,dh. It then asks for a size 50 pixels under the given one and
    // expects the window to stop at its given size, with every control back where it was.
    auto check = [](FormWindow *window, const QList<Expected> &expected) {
        const QSize given = window->size();
        QHash<QWidget *, QRect> before;
        for (const Expected &e : expected)
            before[e.control] = e.control->geometry();
        window->resize(given + QSize(200, 150));
        for (const Expected &e : expected) {
            const QRect was = before[e.control];
            QCOMPARE(e.control->geometry(), QRect(was.x() + e.dx, was.y() + e.dy, was.width() + e.dw, was.height() + e.dh));
        }
        window->resize(given - QSize(50, 50)); // never smaller than given
        QCOMPARE(window->size(), given);
        for (const Expected &e : expected)
            QCOMPARE(e.control->geometry(), before[e.control]);
    };
    check(entry, {{entry->Text2, 0, 0, 200, 150}, {entry->Command3, 0, 150, 0, 0},
                  {entry->Command11, 200, 150, 0, 0}, {entry->Calendar1, 200, 0, 0, 0},
                  {entry->DBCombo1, 0, 0, 0, 0}, {entry->Text3, 0, 0, 0, 0}});
    // In the browse window the extra 150 pixels of height are shared out, 75 to the grid and 75 to
    // the text below it, so the text and the controls beside it move down 75 while the bottom
    // buttons move the whole 150.
    check(browse, {{browse->DBGrid1, 0, 0, 200, 75}, {browse->Text1, 0, 75, 200, 75},
                   {browse->Command1, 200, 75, 0, 0}, {browse->Label1, 0, 75, 0, 0},
                   {browse->Command9, 0, 150, 0, 0}, {browse->Command3, 200, 150, 0, 0},
                   {browse->Calendar1, 200, 0, 0, 0}, {browse->DBCombo1, 0, 0, 0, 0}});
}

// Under a dark palette the entry number (white, as always) has dark text,
// the navigation arrows stand out from their buttons and the version text
// (blue, as always) has a ground it reads on.
void LooksTest::darkThemeKeepsEverythingReadable()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-12-13", "題", "", "", "本文"}});
    const QPalette light = QApplication::palette();
    // A default palette with the window, base and button grounds made dark and their text white.
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)}, {QPalette::WindowText, Qt::white},
                                {QPalette::Base, QColor(35, 35, 35)}, {QPalette::Text, Qt::white},
                                {QPalette::Button, QColor(53, 53, 53)}, {QPalette::ButtonText, Qt::white}})
        dark.setColor(role, colour);
    // The palette is set for the whole application before any window is opened, so every window
    // made afterwards is drawn with it.
    QApplication::setPalette(dark);
    D_MAIN::open()->Command1->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    entry->show();
    QCOMPARE(entry->Label1->text(), QString::number(ids[0]));
    QVERIFY(contrast(entry->Label1->grab().toImage()) >= 4.5);
    for (QToolButton *arrow : {entry->Command3, entry->Command4, entry->Command5, entry->Command6})
        QVERIFY(contrast(arrow->icon().pixmap(24).toImage(), dark.color(QPalette::Button)) >= 3);
    SO_VER *version = SO_VER::open();
    version->show();
    QVERIFY(contrast(version->Label1->grab().toImage()) >= 4.5);
    closeAllWindows();
    // The light palette taken at the start is put back so later tests draw with it;
    // closeAllWindows runs first so no window from this test is left open.
    QApplication::setPalette(light);
}

void LooksTest::calendarHeaderReadsYearFirst()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    main->Command1->click();
    main->Command2->click();
    const auto *entry = WindowRegistry::find<D_WRITE>();
    const auto *browse = WindowRegistry::find<D_PRN>();
    for (QCalendarWidget *calendar : {entry->Calendar1, browse->Calendar1}) {
        // These are the object names QCalendarWidget gives its own navigation buttons; the test
        // needs both, hence the check that neither is null.
        auto *year = calendar->findChild<QToolButton *>("qt_calendar_yearbutton");
        auto *month = calendar->findChild<QToolButton *>("qt_calendar_monthbutton");
        QVERIFY(year && month);
        QCOMPARE(year->text() + month->text(), QString("2026年12月"));
        QVERIFY(year->geometry().right() < month->geometry().left());
        // The whole of 12月 shows, with no menu arrow taking room over it.
        QVERIFY(month->fontMetrics().horizontalAdvance(month->text()) <= month->contentsRect().width());
        // A plain tool button with the same font, text and style gives the width the month needs;
        // the month button asking for no more than that means it leaves no room for a menu arrow.
        QToolButton plain;
        plain.setFont(month->font());
        plain.setText(month->text());
        plain.setToolButtonStyle(month->toolButtonStyle());
        QVERIFY(month->sizeHint().width() <= plain.sizeHint().width());
        // Turning the page checks that the header follows it and keeps the year-first order for a
        // one-digit month.
        calendar->setCurrentPage(2027, 1);
        QCOMPARE(year->text() + month->text(), QString("2027年1月"));
    }
}

void LooksTest::promptLabelKeepsClearOfItsBox()
{
    TestProgram program;
    DB_PASWARD prompt;
    // The gap between the label's bottom and the box's top must be at least 3 pixels.
    QVERIFY(prompt.Text1->geometry().top() - prompt.Label1->geometry().bottom() >= 3);
}

void LooksTest::fontRoles_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shown");
    // Each row pairs the family a window asks for with the family QFontInfo must report once the
    // font has been resolved.
    QTest::newRow("明朝: serif") << "ＭＳ Ｐ明朝" << "Noto Serif CJK JP";
    QTest::newRow("Ｐゴシック: proportional sans") << "ＭＳ Ｐゴシック" << "Noto Sans CJK JP";
    QTest::newRow("ゴシック: fixed-width sans") << "ＭＳ ゴシック" << "Noto Sans Mono CJK JP";
}

void LooksTest::fontRoles()
{
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QCOMPARE(QFontInfo(QFont(named, 10)).family(), shown);
}

void LooksTest::installedProgramStarts()
{
    QTemporaryDir prefix;
    QProcess install;
    // Installs the built tree into a fresh temporary prefix and allows 60 seconds for cmake to
    // finish.
    install.start("cmake", {"--install", SONIKKI_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QCOMPARE(install.exitCode(), 0);
    const QString dir = prefix.path() + "/lib/sonikki";
    for (const char *file : {"sonikki", "VUVOVODE", "SO_NI.HLP", "SODATA.mdb"})
        QVERIFY2(QFile::exists(dir + "/" + file), file);
    QVERIFY(QFile::exists(prefix.path() + "/share/applications/sonikki.desktop"));
    QVERIFY(QFile::exists(prefix.path() + "/share/icons/hicolor/scalable/apps/sonikki.svg"));
    // A missing or unreadable file loads as a null image of size 0 by 0, so the size comparison
    // also proves that each icon exists.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage icon(prefix.path() + QString("/share/icons/hicolor/%1x%1/apps/sonikki.png").arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    QVERIFY(QFile::exists(prefix.path() + "/share/metainfo/sonikki.metainfo.xml"));
    // The command in bin must resolve to the same file as the program in lib/sonikki, whether
    // through a link or by being that file.
    QCOMPARE(QFileInfo(prefix.path() + "/bin/sonikki").canonicalFilePath(), QFileInfo(dir + "/sonikki").canonicalFilePath());
    QFile entry(prefix.path() + "/share/applications/sonikki.desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The Exec line is quoted, since the install directory may contain spaces.
    QVERIFY(entry.readAll().contains("\nExec=\"" + dir.toUtf8() + "/sonikki\"\n"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs without a display and keeps its settings inside the temporary prefix, so the test never
    // writes to the user's own configuration.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", prefix.path() + "/config");
    program.setProcessEnvironment(environment);
    program.start(dir + "/sonikki");
    // The backup copy appearing shows that startup ran. The short wait afterwards gives the
    // program time to exit if it was going to, before its state is checked.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir + "/Back Up/SODATA.mdb"), 10000);
    QTest::qWait(300);
    QCOMPARE(program.state(), QProcess::Running); // up, showing its launcher
    program.kill();
    program.waitForFinished();

    // Installing again keeps the diary that is there.
    QFile diary(dir + "/SODATA.mdb");
    const qint64 size = diary.size();
    QVERIFY(diary.open(QIODevice::Append));
    // The diary is made 1024 zero bytes longer so that any overwrite by the second install would
    // show up as a change in size.
    diary.write(QByteArray(1024, '\0'));
    diary.close();
    install.start("cmake", {"--install", SONIKKI_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QCOMPARE(QFileInfo(dir + "/SODATA.mdb").size(), size + 1024);
}

QTEST_MAIN(LooksTest)
#include "tst_looks.moc"
