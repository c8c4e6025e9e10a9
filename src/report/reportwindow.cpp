/*
 * A window that previews the report one page at a time, narrows the entries by a date range and
 * contained words, and prints, saves as PDF or exports them. It owns the Connection and a Report
 * built on it. m_pageStarts holds where each page already reached begins; showPage paints a page
 * from its start and appends the next start, so paging forward lays out only what has been read.
 * choose swaps in a new Report and restarts the page list. Long jobs run under withProgress, which
 * shows Report's progress callback as a modal, cancellable dialog.
 */
#include "reportwindow.h"

#include "core/clock.h"
#include "platform/commondialog.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "store/connection.h"
#include "store/export.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
const QSize kPreviewPage(595, 842); // A4 at 72 dpi
// The painted area is therefore 515 by 762 points inside the 595 by 842 page.
constexpr int kPreviewMargin = 40;
}

ReportWindow::ReportWindow(std::unique_ptr<Connection> connection, QWidget *parent)
    : QMainWindow(parent), m_connection(std::move(connection)), m_report(std::make_unique<Report>(*m_connection))
{
    setWindowTitle(Report::title());
    // Closing deletes the window, and with it the connection and report it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *buttons = new QHBoxLayout;
    PageLabel = new QLabel(central);
    PreviousPage = new QPushButton(QStringLiteral("前のページ(&P)"), central);
    NextPage = new QPushButton(QStringLiteral("次のページ(&N)"), central);
    PrintButton = new QPushButton(QStringLiteral("印刷(&R)…"), central);
    PdfButton = new QPushButton(QStringLiteral("PDFに保存(&S)…"), central);
    ExportButton = new QPushButton(QStringLiteral("書き出し(&E)…"), central);
    CloseButton = new QPushButton(QStringLiteral("閉じる(&C)"), central);
    // The casts give the list one element type, since the buttons and the label differ.
    for (QWidget *w : {static_cast<QWidget *>(PreviousPage), static_cast<QWidget *>(NextPage),
                       static_cast<QWidget *>(PageLabel)})
        buttons->addWidget(w);
    buttons->addStretch();
    for (QPushButton *b : {PrintButton, PdfButton, ExportButton, CloseButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    auto *choice = new QHBoxLayout;
    RangeCheck = new QCheckBox(QStringLiteral("期間(&D)："), central);
    // The range defaults to the first of January of this year through today. Both fields stay
    // disabled until the box is ticked.
    FromDate = new QDateEdit(QDate(Clock::today().year(), 1, 1), central);
    ToDate = new QDateEdit(Clock::today(), central);
    auto *until = new QLabel(QStringLiteral("〜"), central);
    auto *containsLabel = new QLabel(QStringLiteral("含む言葉(&W)："), central);
    Contains = new QLineEdit(central);
    containsLabel->setBuddy(Contains);
    ChooseButton = new QPushButton(QStringLiteral("絞り込む(&F)"), central);
    for (QDateEdit *date : {FromDate, ToDate}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        // Room for the whole date beside the pop-up arrow.
        date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 40);
        date->setEnabled(false);
        // chosen() reads the dates only while the box is checked, so disabled dates never narrow
        // the report.
        connect(RangeCheck, &QCheckBox::toggled, date, &QWidget::setEnabled);
    }
    FromDate->setAccessibleName(QStringLiteral("期間の始め"));
    ToDate->setAccessibleName(QStringLiteral("期間の終わり"));
    Contains->setAccessibleName(QStringLiteral("含む言葉"));
    for (QWidget *w : std::initializer_list<QWidget *>{RangeCheck, FromDate, until, ToDate, containsLabel, Contains, ChooseButton})
        choice->addWidget(w);
    choice->addStretch();
    layout->addLayout(choice);

    Preview = new QLabel;
    Preview->setAccessibleName(QStringLiteral("プレビュー"));
    auto *scroll = new QScrollArea(central);
    // The scroll area takes ownership of the parentless preview label.
    scroll->setWidget(Preview);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll);
    setCentralWidget(central);
    resize(kPreviewPage.width() + 80, 760);
    // Never larger than the screen's free area, its frame included (a small
    // screen, a large scale): the preview scrolls instead.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize frame(16, 48); // borders and a title bar, before the desktop says
        // Each dimension is clamped separately; only one that is too big shrinks.
        resize(size().boundedTo(screen->availableGeometry().size() - frame));
    }

    using Handlers::guarded;
    connect(PreviousPage, &QPushButton::clicked, this, guarded(this, [this] { showPage(m_page - 1); }));
    connect(NextPage, &QPushButton::clicked, this, guarded(this, [this] { showPage(m_page + 1); }));
    connect(PrintButton, &QPushButton::clicked, this, guarded(this, &ReportWindow::printReport));
    connect(PdfButton, &QPushButton::clicked, this, guarded(this, &ReportWindow::choosePdf));
    connect(ExportButton, &QPushButton::clicked, this, guarded(this, &ReportWindow::chooseExport));
    connect(ChooseButton, &QPushButton::clicked, this, guarded(this, &ReportWindow::choose));
    connect(Contains, &QLineEdit::returnPressed, this, guarded(this, &ReportWindow::choose));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    m_pageStarts.push_back({});
    Handlers::run(this, [this] { showPage(0); });
}

ReportWindow::~ReportWindow() = default;

Selection ReportWindow::chosen() const
{
    Selection selection;
    if (RangeCheck->isChecked()) {
        selection.from = FromDate->date();
        selection.to = ToDate->date();
    }
    // The words are always passed, even when empty.
    selection.contains = Contains->text();
    return selection;
}

// A failure to read the choice leaves the report as it was.
void ReportWindow::choose()
{
    const Selection selection = chosen();
    auto report = std::make_unique<Report>(*m_connection, selection);
    m_report = std::move(report);
    m_chosen = selection;
    // Old starts index the previous entry list, so only page 1's start is kept.
    m_pageStarts = {{}};
    showPage(0);
}

// Pages are laid out only as far as the user reads.
void ReportWindow::showPage(int index)
{
    // Previous on page 1 and Next with no known next start therefore do nothing.
    if (index < 0 || index >= int(m_pageStarts.size()))
        return;
    // Drawn at the screen's pixel density, so the text is sharp at any scale.
    const qreal ratio = Preview->devicePixelRatioF();
    // Sized in device pixels: at a ratio of 2 the image is 1190 by 1684, while painting still uses
    // 595 by 842 coordinates.
    QImage image(kPreviewPage * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(kPreviewMargin, kPreviewMargin, kPreviewPage.width() - 2 * kPreviewMargin,
                     kPreviewPage.height() - 2 * kPreviewMargin);
    const Report::Position next = m_report->paintPage(painter, area, index + 1, m_pageStarts[index]);
    painter.end();
    // Only painting the last known page adds a start, so going back and forth never duplicates
    // one. When the report ends on this page nothing is added and Next stays disabled.
    if (index + 1 == int(m_pageStarts.size()) && !next.atEnd(*m_report))
        m_pageStarts.push_back(next);
    m_page = index; // only once the page could be read
    Preview->setPixmap(QPixmap::fromImage(image));
    // Logical size, not pixel size, so a high-density image is shown at page size.
    Preview->resize(kPreviewPage);
    PageLabel->setText(QStringLiteral("%1 ページ（%2 件）").arg(index + 1).arg(m_report->entryCount()));
    PreviousPage->setEnabled(index > 0);
    NextPage->setEnabled(index + 1 < int(m_pageStarts.size()));
}

bool ReportWindow::withProgress(const QString &what, const std::function<bool(const Report::Progress &)> &work)
{
    // At least 1, so an empty report still gets a range with a maximum above its minimum.
    QProgressDialog progress(what, QStringLiteral("中止"), 0, std::max(1, m_report->entryCount()), this);
    progress.setWindowTitle(Report::title());
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if the work lasts more than 300 ms.
    progress.setMinimumDuration(300);
    bool stopped = false;
    const bool done = work([&](int page, int entry) {
        // Returning false once cancel is pressed tells the report to stop at its next callback.
        progress.setValue(std::min(entry, progress.maximum()));
        progress.setLabelText(QStringLiteral("%1（%2 ページ）").arg(what).arg(page));
        stopped = progress.wasCanceled();
        return !stopped;
    });
    // Reaching the maximum finishes the dialog even when the work stopped early.
    progress.setValue(progress.maximum());
    // False both when the work reports failure and when the user cancelled.
    return done && !stopped;
}

// The file appears whole or not at all, owner-only: a stop or a failure
// halfway leaves whatever was there before.
bool ReportWindow::savePdf(const QString &path)
{
    // A cancel reaches the writer as a false return, through withProgress.
    return Export::saveOwnerOnly(path, [this](QIODevice &out) {
        return withProgress(QStringLiteral("PDFに保存しています"),
                            [&](const Report::Progress &progress) { return m_report->writePdf(out, progress); });
    });
}

std::unique_ptr<Connection> ReportWindow::openDiary(const QString &folder, const Password &password, QString *problem,
                                                    QString *detail)
{
    const QString path = folder + QStringLiteral("/SODATA.mdb");
    try {
        // Read-write, though nothing is written: it lets the engine roll back
        // what a crash of the diary left half done before reading.
        auto connection = Connection::open(path, password, {false, false});
        // A diary made by hand or by another tool gets the indexes the report reads by.
        Schema::ensureIndexes(*connection);
        return connection;
    } catch (const StoreError &error) {
        // problem must not be null, since every error branch writes it; detail is filled only when
        // given.
        if (detail)
            *detail = error.message();
        switch (error.kind()) {
        case StoreError::Kind::Missing: *problem = QStringLiteral("日記帳『%1』が見つかりません。").arg(path); break;
        case StoreError::Kind::WrongPassword: *problem = QStringLiteral("パスワードが違います。"); break;
        case StoreError::Kind::Locked:
            *problem = QStringLiteral("日記帳は「パスワード設定」で使用中です。\r\n閉じてから、もう一度印刷して下さい。");
            break;
        case StoreError::Kind::Damaged: *problem = QStringLiteral("日記帳『%1』が壊れているため開けません。").arg(path); break;
        default: *problem = QStringLiteral("日記帳『%1』を開けません。").arg(path); break;
        }
        // A null connection tells the caller to show problem and, if wanted, detail.
        return nullptr;
    }
}

// On paper with the PDF's margins, which every printer can print. Printing
// into a file is not offered: PDFに保存 makes the program's own PDF.
void ReportWindow::printReport()
{
    // At the printer's full resolution, and print lays out again for that resolution.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Report::title());
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() == QDialog::Accepted)
        withProgress(QStringLiteral("印刷しています"), [&](const Report::Progress &progress) {
            // The page count is not used. Returning true makes withProgress's result depend only
            // on a cancel, and that result is ignored here.
            m_report->print(printer, progress);
            return true;
        });
}

void ReportWindow::tellSaved(bool saved, const QString &path, const QString &what, const QString &error)
{
    // Native separators are used only for the path shown in the message.
    const QString shown = QDir::toNativeSeparators(path);
    if (saved)
        MessageBox::inform(this, QStringLiteral("%1を保存しました：\r\n『%2』").arg(what, shown), Report::title(),
                           MessageBox::Icon::Information);
    else
        MessageBox::inform(this, QStringLiteral("%1を保存できませんでした。\r\n『%2』").arg(what, shown), Report::title(),
                           MessageBox::Icon::Warning, error);
}

void ReportWindow::choosePdf()
{
    const std::optional<QString> path =
        CommonDialog::chooseSaveFile(this, QStringLiteral("PDFに保存"), CommonDialog::documentsFolder() + QStringLiteral("/日記帳.pdf"),
                                     QStringLiteral("PDF (*.pdf)"));
    // Without a chosen path nothing is written and nothing is reported.
    if (path)
        tellSaved(savePdf(*path), *path, QStringLiteral("PDF"));
}

// The chosen entries as text, Markdown, HTML or JSON, by the file's ending
// (none known: text, and the name gets ".txt").
void ReportWindow::chooseExport()
{
    std::optional<QString> path = CommonDialog::chooseSaveFile(
        this, QStringLiteral("書き出し"), CommonDialog::documentsFolder() + QStringLiteral("/日記帳.txt"),
        QStringLiteral("テキスト (*.txt);;Markdown (*.md);;HTML (*.html);;JSON (*.json)"));
    if (!path)
        return;
    // The suffix is lowercased, so "notes.JSON" gives JSON. For "notes.doc" or "notes", text is
    // written to "notes.doc.txt" or "notes.txt".
    std::optional<Export::Format> format = Export::formatNamed(QFileInfo(*path).suffix().toLower());
    if (!format) {
        format = Export::Format::Text;
        *path += QStringLiteral(".txt");
    }
    QString error;
    const bool saved = Export::saveOwnerOnly(*path, [&](QIODevice &out) {
        // m_chosen is the selection of the report on screen, so the export matches the preview
        // even if the fields were edited since.
        Export::write(*m_connection, m_chosen, *format, out);
        return true;
    }, &error);
    // error is whatever saveOwnerOnly reported, shown with the warning.
    tellSaved(saved, *path, QStringLiteral("ファイル"), error);
}
