#pragma once
#include <QColor>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The enlarged view's look, as KAKUDAI.DAT keeps it: six lines in CP932 with
// CR LF. Colours are 0x00BBGGRR; negative values name system colours.
struct DisplaySettings {
    qint32 background = -2147483643; // the system's window background
    qint32 foreground = -2147483640; // the system's window text
    QString fontName = QStringLiteral("ＭＳ Ｐゴシック");
    double fontSize = 14;
    bool bold = false;
    bool italic = false;

    bool operator==(const DisplaySettings &o) const
    {
        return background == o.background && foreground == o.foreground && fontName == o.fontName
               && fontSize == o.fontSize && bold == o.bold && italic == o.italic;
    }
};

Q_DECLARE_METATYPE(DisplaySettings)

namespace DisplaySettingsFormat {
QByteArray write(const DisplaySettings &settings);
// The file's lines, decoded; lines end with CR LF (a lone LF is taken too).
QStringList lines(const QByteArray &file);
std::optional<qint32> colour(const QString &line);
std::optional<double> number(const QString &line);
std::optional<bool> boolean(const QString &line);

QColor toColor(qint32 value); // through the palette for system colours
qint32 fromColor(const QColor &color);
} // namespace DisplaySettingsFormat

// A text area's look: kept on the control itself, so that values the platform
// cannot show as such (system colours, a font the machine lacks) are written
// back unchanged.
DisplaySettings lookOf(const QWidget *area);
void applyLook(QWidget *area, const DisplaySettings &look);

// Reads KAKUDAI.DAT and applies it to the text area in file order. With
// createWhenUnreadable, a file that cannot be read or converted is rewritten
// from the area's present look (values applied before the failure stay).
// Returns whether the whole file was applied.
bool LoadDisplaySettings(QWidget *area, bool createWhenUnreadable);
// Writes the area's look as the whole file, replacing it only once complete.
bool SaveDisplaySettings(QWidget *area);
