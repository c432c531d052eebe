// Paints the program's emblem and icons and writes them as PNG files into the folder given on
// the command line: logo.png (400 × 400) and the icon as tarlis-<size>.png at each size given
// after the folder, each painted at its own size rather than scaled down by the desktop.
// Run at build time, so the pictures are made from this source and never kept as binaries.

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <utility>

namespace {

// Every drawing is made on a 400-unit square and scaled to the size wanted.
constexpr qreal Units = 400;

const QColor DeepBlue(0x0b, 0x2a, 0x6f);
const QColor MidBlue(0x1f, 0x4f, 0xb0);
const QColor RimBlue(0x8f, 0xb3, 0xf0);
const QColor Paper(0xfd, 0xfd, 0xfb);
const QColor HeaderBlue(0xd3, 0xdf, 0xf4);
const QColor CodeBlue(0x1f, 0x4f, 0xb0);
const QColor NameGrey(0xa9, 0xb6, 0xcc);
const QColor RuleGrey(0xdd, 0xe3, 0xee);
const QColor Gold(0xf2, 0xa9, 0x00);

void paintBadge(QPainter &painter, bool rim = true)
{
    const QRectF badge(14, 14, 372, 372);
    QLinearGradient fill(badge.topLeft(), badge.bottomLeft());
    fill.setColorAt(0, MidBlue);
    fill.setColorAt(1, DeepBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, 84, 84);

    // A soft light from the upper left gives the badge some depth.
    QRadialGradient light(QPointF(120, 90), 260);
    light.setColorAt(0, QColor(255, 255, 255, 60));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(light);
    painter.drawRoundedRect(badge, 84, 84);

    if (!rim)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(RimBlue, 6));
    painter.drawRoundedRect(badge.adjusted(13, 13, -13, -13), 72, 72);
}

// A ledger page: a header band, a code column and rows of names.
void paintLedger(QPainter &painter, const QRectF &page, int rows)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(page.translated(0, 8), 16, 16);
    painter.setBrush(Paper);
    painter.drawRoundedRect(page, 16, 16);

    const qreal inset = page.width() * 0.07;
    const qreal headerHeight = page.height() * 0.2;
    QPainterPath header;
    header.addRoundedRect(page, 16, 16);
    QPainterPath top;
    top.addRect(QRectF(page.left(), page.top(), page.width(), headerHeight));
    painter.setBrush(HeaderBlue);
    painter.drawPath(header.intersected(top));

    const qreal codeRight = page.left() + page.width() * 0.3;
    const qreal rowHeight = (page.height() - headerHeight) / rows;
    const qreal barHeight = rowHeight * 0.34;
    static const qreal nameLengths[] = { 0.92, 0.7, 0.84, 0.6, 0.78 };
    for (int row = 0; row < rows; ++row) {
        const qreal top = page.top() + headerHeight + row * rowHeight;
        const qreal middle = top + rowHeight / 2;
        if (row > 0) {
            painter.setBrush(RuleGrey);
            painter.drawRect(QRectF(page.left() + inset / 2, top - 1, page.width() - inset, 2));
        }
        painter.setBrush(CodeBlue);
        painter.drawRoundedRect(
            QRectF(page.left() + inset, middle - barHeight / 2, codeRight - page.left() - 1.6 * inset, barHeight),
            barHeight / 2, barHeight / 2);
        const qreal nameSpace = page.right() - inset - (codeRight + inset / 2);
        painter.setBrush(NameGrey);
        painter.drawRoundedRect(
            QRectF(codeRight + inset / 2, middle - barHeight / 2, nameSpace * nameLengths[row % 5], barHeight),
            barHeight / 2, barHeight / 2);
    }
    painter.setBrush(RuleGrey);
    painter.drawRect(QRectF(codeRight - 1, page.top() + headerHeight, 2, page.height() - headerHeight - 8));
}

// The magnifier says what the program is for: finding an entry.
void paintMagnifier(QPainter &painter, const QPointF &centre, qreal radius)
{
    const qreal ring = radius * 0.3;
    const QPointF direction(0.7071, 0.7071);
    const QPointF handleStart = centre + direction * (radius + ring * 0.3);
    const QPointF handleEnd = centre + direction * (radius * 2.2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DeepBlue, ring * 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(handleStart, handleEnd);
    painter.setPen(QPen(Gold, ring * 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(handleStart, handleEnd);

    painter.setPen(QPen(DeepBlue, ring * 1.7));
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(Gold, ring));
    painter.drawEllipse(centre, radius, radius);
}

void paintTitle(QPainter &painter, const QRectF &box, const QString &text)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(100);
    // Whatever face the machine substitutes, the title fills the same box.
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    font.setPixelSize(qMax(8, int(100 * qMin(box.width() / width, box.height() / 70))));
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    path.translate(box.center() - bounds.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawPath(path.translated(0, 4));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}

QImage blank(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage logo(int size)
{
    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / Units, size / Units);
    paintBadge(painter);
    paintTitle(painter, QRectF(70, 52, 260, 78), QStringLiteral("ОКВЭД 2"));
    paintLedger(painter, QRectF(70, 150, 260, 186), 4);
    paintMagnifier(painter, QPointF(272, 268), 38);
    return image;
}

// At icon sizes words would be a blur: the page and the magnifier alone, drawn larger. At the
// smallest sizes a thin rim and a third row would be a blur too.
QImage icon(int size)
{
    const bool tiny = size <= 24;
    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / Units, size / Units);
    paintBadge(painter, !tiny);
    if (tiny) {
        paintLedger(painter, QRectF(58, 62, 284, 262), 2);
        paintMagnifier(painter, QPointF(258, 252), 66);
    } else {
        paintLedger(painter, QRectF(72, 78, 256, 236), 3);
        paintMagnifier(painter, QPointF(262, 250), 54);
    }
    return image;
}

bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "logogen: cannot write %s\n", qPrintable(QDir::toNativeSeparators(path)));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Text needs the font database, which needs a GUI application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: logogen OUTPUT-FOLDER [ICON-SIZE...]\n");
        return 2;
    }
    QList<int> sizes;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments.at(i).toInt(&ok);
        if (!ok || size < 16 || size > 1024) {
            std::fprintf(stderr, "logogen: not an icon size from 16 to 1024: %s\n", qPrintable(arguments.at(i)));
            return 2;
        }
        sizes << size;
    }
    const QDir folder(arguments.at(1));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "logogen: cannot create %s\n", qPrintable(QDir::toNativeSeparators(folder.path())));
        return 1;
    }
    bool written = save(logo(400), folder.filePath(QStringLiteral("logo.png")));
    for (const int size : std::as_const(sizes))
        written = written && save(icon(size), folder.filePath(QStringLiteral("tarlis-%1.png").arg(size)));
    return written ? 0 : 1;
}
