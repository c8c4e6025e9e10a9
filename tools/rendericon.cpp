// Renders an SVG icon as square PNG files for the desktop's icon theme:
//   rendericon ICON.svg OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/SIZExSIZE/NAME.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: rendericon ICON.svg OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const QString icon = QString::fromLocal8Bit(argv[1]);
    // The renderer is loaded once and reused for every size. Rendering through a painter draws the
    // whole SVG to fill the image, so the same document is rescaled for each requested size.
    QSvgRenderer renderer(icon);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "rendericon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // Text that is not a number gives 0. A size of 0 or less is reported as a write failure by
        // the check below, not here.
        const int size = QByteArray(argv[i]).toInt();
        // %2 is used twice, so the folder out and the size 48 give out/48x48.
        const QString folder = QStringLiteral("%1/%2x%2").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // The image memory starts uninitialised, so anything the SVG does not cover would hold
        // junk without this fill.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Ending the painter finishes all drawing before the image is saved.
        painter.end();
        const QString path = folder + QLatin1Char('/') + QFileInfo(icon).completeBaseName() + QStringLiteral(".png");
        // mkpath also succeeds when the folder already exists. The first failing size stops the
        // run, and the PNGs for earlier sizes stay written.
        if (size <= 0 || !QDir().mkpath(folder) || !image.save(path)) {
            std::fprintf(stderr, "rendericon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
