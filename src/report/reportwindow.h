#pragma once
#include "report.h"

#include <QMainWindow>
#include <memory>
#include <vector>

class Connection;
class Password;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Shows the report a page at a time and prints it or saves it as PDF.
class ReportWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ReportWindow(std::unique_ptr<Connection> connection, QWidget *parent = nullptr);
    ~ReportWindow() override;

    bool savePdf(const QString &path); // false when writing failed or was stopped

    // Opens the diary in the folder with the password; null, with what to tell
    // the user, when that fails.
    // Null when the diary does not open: the problem then says why, in the
    // program's words, and the detail in the engine's.
    static std::unique_ptr<Connection> openDiary(const QString &folder, const Password &password, QString *problem,
                                                 QString *detail = nullptr);

    // What to print: a range of days, entries containing a text, or the whole diary.
    QCheckBox *RangeCheck;
    QDateEdit *FromDate;
    QDateEdit *ToDate;
    QLineEdit *Contains;
    QPushButton *ChooseButton;
    Selection chosen() const;
    void choose(); // the preview, printing and PDF follow the choice

    QLabel *Preview;
    QLabel *PageLabel;
    QPushButton *PreviousPage;
    QPushButton *NextPage;
    QPushButton *PrintButton;
    QPushButton *PdfButton;
    QPushButton *ExportButton;
    QPushButton *CloseButton;

private:
    void showPage(int index);
    // Runs `work` with a progress window that can stop it; false when stopped or failed.
    bool withProgress(const QString &what, const std::function<bool(const Report::Progress &)> &work);
    void printReport();
    void choosePdf();
    void chooseExport();
    // Says where the file was written, or that it could not be.
    void tellSaved(bool saved, const QString &path, const QString &what, const QString &error = {});

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Report> m_report;
    Selection m_chosen; // what the report shows
    std::vector<Report::Position> m_pageStarts; // of the pages seen so far
    int m_page = 0;
};
