// Draws the program's pictures (home screen, system-state dialog, on/off lamps, toolbar icons)
// and the application icons as PNG files. Run at build time: orvel_picturegen OUTPUT_FOLDER,
// and orvel_picturegen --icons OUTPUT_FOLDER
//
// Everything is simple vector art so the pictures stay sharp and can be changed in code.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// The shared palette. Outlines and shading are mostly derived from these with lighter() and
// darker(), so changing one entry shifts the shades made from it as well.
const QColor kNavy(28, 47, 84);
const QColor kSteel(96, 112, 135);
const QColor kRed(204, 36, 36);
const QColor kGreen(40, 160, 70);
const QColor kAmber(235, 160, 30);
const QColor kPaper(246, 247, 250);

// Reports a failure and returns, so that callers can go on with the remaining pictures and still
// end with a failing exit code.
bool Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "picturegen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage Canvas(int w, int h, const QColor& fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // picture.
    image.fill(fill);
    return image;
}

// A car seen from the side, fitted into rect.
void DrawCarSide(QPainter& p, const QRectF& r, const QColor& body) {
    // The points below are fractions of the rect, with y growing downwards, so the car scales and
    // stretches with it.
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath shape;
    // The outline starts at the lower left, climbs over the roof at 0.10 h and comes down on the
    // right; closing the path draws the flat underside at 0.78 h.
    shape.moveTo(x + 0.02 * w, y + 0.78 * h);
    shape.lineTo(x + 0.02 * w, y + 0.55 * h);
    shape.quadTo(x + 0.05 * w, y + 0.45 * h, x + 0.20 * w, y + 0.42 * h);
    shape.lineTo(x + 0.32 * w, y + 0.18 * h);
    shape.quadTo(x + 0.36 * w, y + 0.10 * h, x + 0.45 * w, y + 0.10 * h);
    shape.lineTo(x + 0.66 * w, y + 0.10 * h);
    shape.quadTo(x + 0.72 * w, y + 0.10 * h, x + 0.77 * w, y + 0.20 * h);
    shape.lineTo(x + 0.86 * w, y + 0.40 * h);
    shape.quadTo(x + 0.98 * w, y + 0.44 * h, x + 0.98 * w, y + 0.60 * h);
    shape.lineTo(x + 0.98 * w, y + 0.78 * h);
    shape.closeSubpath();
    QLinearGradient paint(r.topLeft(), r.bottomLeft());
    paint.setColorAt(0, body.lighter(140));
    paint.setColorAt(1, body.darker(130));
    // The outline grows with the car but is at least 1 pixel: a width of 300 gives 2, and anything
    // below 150 gives 1.
    p.setPen(QPen(body.darker(180), qMax<qreal>(1.0, w / 150)));
    p.setBrush(paint);
    p.drawPath(shape);
    // windows
    QPainterPath glass;
    // Both panes are subpaths of one path. The gap between 0.53 w and 0.56 w lets the body colour
    // show through as the door post.
    glass.moveTo(x + 0.25 * w, y + 0.41 * h);
    glass.lineTo(x + 0.35 * w, y + 0.19 * h);
    glass.lineTo(x + 0.53 * w, y + 0.19 * h);
    glass.lineTo(x + 0.53 * w, y + 0.41 * h);
    glass.closeSubpath();
    glass.moveTo(x + 0.56 * w, y + 0.41 * h);
    glass.lineTo(x + 0.56 * w, y + 0.19 * h);
    glass.lineTo(x + 0.70 * w, y + 0.19 * h);
    glass.lineTo(x + 0.80 * w, y + 0.41 * h);
    glass.closeSubpath();
    p.setBrush(QColor(190, 215, 240));
    p.setPen(QPen(body.darker(180), qMax<qreal>(1.0, w / 200)));
    p.drawPath(glass);
    // wheels
    p.setBrush(QColor(35, 35, 40));
    // The diameter comes from the width alone, so the wheels stay round in a rect of any shape.
    // They are centred on the underside at 0.78 h: a 300 x 150 rect gives 60-pixel wheels that end
    // 147 pixels down. A rect wider than 2.2 times its height would let them reach below its
    // bottom edge.
    const qreal wheel = 0.20 * w;
    for (qreal cx : {0.22, 0.78}) {
        QRectF tyre(x + cx * w - wheel / 2, y + 0.78 * h - wheel / 2, wheel, wheel);
        p.drawEllipse(tyre);
        p.setBrush(QColor(170, 175, 185));
        // Taking 28 % off each side leaves a hub of 44 % of the tyre's diameter.
        p.drawEllipse(tyre.adjusted(wheel * 0.28, wheel * 0.28, -wheel * 0.28, -wheel * 0.28));
        // Back to the tyre colour, or the second tyre would be painted in the hub's grey.
        p.setBrush(QColor(35, 35, 40));
    }
}

// A shield with a keyhole, the program's sign.
void DrawShield(QPainter& p, const QRectF& r, const QColor& fill) {
    QPainterPath shield;
    // Runs from the middle of the top edge down the right side to the tip and back up the left.
    // The control points at 75 % of the height keep the sides steep before they bend inwards.
    shield.moveTo(r.center().x(), r.top());
    shield.lineTo(r.right(), r.top() + r.height() * 0.15);
    shield.quadTo(r.right(), r.top() + r.height() * 0.75, r.center().x(), r.bottom());
    shield.quadTo(r.left(), r.top() + r.height() * 0.75, r.left(), r.top() + r.height() * 0.15);
    shield.closeSubpath();
    QLinearGradient paint(r.topLeft(), r.bottomRight());
    paint.setColorAt(0, fill.lighter(130));
    paint.setColorAt(1, fill.darker(120));
    p.setPen(QPen(fill.darker(170), qMax<qreal>(1.0, r.width() / 20)));
    p.setBrush(paint);
    p.drawPath(shield);
    // keyhole
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // One radius taken from the width serves both axes, so the hole stays round. The slot's width
    // follows it too, widening from 0.55 k to 0.9 k on each side, and its top edge lies within the
    // circle so that no gap shows.
    const qreal k = r.width() * 0.16;
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.42), k, k);
    QPolygonF slot;
    slot << QPointF(r.center().x() - k * 0.55, r.top() + r.height() * 0.45)
         << QPointF(r.center().x() + k * 0.55, r.top() + r.height() * 0.45)
         << QPointF(r.center().x() + k * 0.9, r.top() + r.height() * 0.72)
         << QPointF(r.center().x() - k * 0.9, r.top() + r.height() * 0.72);
    p.drawPolygon(slot);
}

QImage HomePicture() {
    QImage image = Canvas(480, 300);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(222, 232, 245));
    sky.setColorAt(1, QColor(165, 185, 210));
    p.fillRect(image.rect(), sky);
    // The road has to be painted before the car: the wheels reach down to y = 257, inside this
    // band that starts at 232 and above the dashed line at 268.
    p.fillRect(QRectF(0, 232, 480, 68), QColor(110, 118, 130));
    p.setPen(QPen(QColor(235, 235, 235), 4, Qt::DashLine));
    p.drawLine(0, 268, 480, 268);
    DrawCarSide(p, QRectF(40, 110, 300, 150), kNavy);
    // signal waves from the car to the shield
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kAmber, 4, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so each arc
        // spans 30 degrees either side of it. Moving the corner by 18 while the size grows by 36
        // keeps the centre at (320, 100), with radii 20, 38 and 56.
        p.drawArc(QRectF(300 - 18 * i, 80 - 18 * i, 40 + 36 * i, 40 + 36 * i), -30 * 16, 60 * 16);
    }
    // Painted after the waves, because the widest one reaches x = 376 and has to disappear behind
    // the shield's edge at 360.
    DrawShield(p, QRectF(360, 40, 90, 110), kRed);
    QFont font("DejaVu Sans", 30, QFont::Bold);
    p.setFont(font);
    // Needed for the text to show, since DrawShield leaves the painter without a pen.
    p.setPen(kNavy);
    p.drawText(QRectF(20, 14, 330, 50), Qt::AlignLeft | Qt::AlignVCenter, "Orvel");
    p.setFont(QFont("DejaVu Sans", 11));
    p.drawText(QRectF(22, 58, 330, 24), Qt::AlignLeft | Qt::AlignVCenter,
               "Vehicle security programming");
    return image;
}

QImage SystemStatePicture() {
    QImage image = Canvas(380, 250, kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners lie about 230 pixels from the centre, beyond the radius of 190, and take the
    // outer colour. Both colours are opaque, so the glow covers the canvas fill completely.
    QRadialGradient glow(190, 130, 190);
    glow.setColorAt(0, Qt::white);
    glow.setColorAt(1, QColor(205, 215, 230));
    p.fillRect(image.rect(), glow);
    DrawCarSide(p, QRectF(30, 70, 250, 140), kSteel);
    // padlock above the car
    const QRectF lock(270, 50, 80, 70);
    p.setPen(QPen(QColor(60, 60, 70), 9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The shackle is the upper half of an ellipse whose ends stop at y = 48, just above the body's
    // top at 50. The round caps of the 9-pixel pen bridge that gap, and the body painted
    // afterwards hides their lower ends.
    p.drawArc(QRectF(lock.x() + 14, lock.y() - 34, lock.width() - 28, 64), 0, 180 * 16);
    p.setPen(QPen(QColor(120, 90, 20), 2));
    QLinearGradient brass(lock.topLeft(), lock.bottomRight());
    brass.setColorAt(0, QColor(250, 210, 90));
    brass.setColorAt(1, QColor(200, 150, 40));
    p.setBrush(brass);
    p.drawRoundedRect(lock, 8, 8);
    p.setBrush(QColor(60, 50, 30));
    p.setPen(Qt::NoPen);
    // The hole spans y = 71 to 87 and the slot below starts at 85, so the two overlap into one
    // keyhole.
    p.drawEllipse(QPointF(lock.center().x(), lock.center().y() - 6), 8, 8);
    p.drawRect(QRectF(lock.center().x() - 3, lock.center().y(), 6, 18));
    // the bus cable leaving the car
    p.setPen(QPen(QColor(40, 40, 40), 5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable;
    // Starts at the car's underside and ends at (360, 230), the centre of the plug, which is
    // painted later and covers the cable's end.
    cable.moveTo(255, 180);
    cable.cubicTo(300, 185, 300, 235, 360, 230);
    p.drawPath(cable);
    p.setBrush(QColor(80, 80, 90));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(345, 218, 30, 24), 4, 4);
    return image;
}

QImage Lamp(bool on) {
    QImage image = Canvas(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The highlight sits at (9, 9), up and left of the lamp's centre at (12, 12), which makes the
    // bulb look round. The far rim is more than 12 pixels away and takes the darkest colour.
    QRadialGradient bulb(9, 9, 12);
    if (on) {
        bulb.setColorAt(0, QColor(255, 230, 230));
        bulb.setColorAt(0.4, QColor(255, 60, 60));
        bulb.setColorAt(1, QColor(150, 0, 0));
    } else {
        bulb.setColorAt(0, QColor(235, 235, 235));
        bulb.setColorAt(0.5, QColor(150, 150, 150));
        bulb.setColorAt(1, QColor(90, 90, 90));
    }
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    p.setBrush(bulb);
    // The same circle serves both states, so the lamp does not move when one picture replaces the
    // other. The 2-pixel margin leaves room for the outline.
    p.drawEllipse(QRectF(2, 2, 20, 20));
    return image;
}

// Toolbar icons, 32 x 32.
using IconPainter = std::function<void(QPainter&)>;

// Gives each painter function a fresh transparent canvas with antialiasing on; these functions use
// fixed coordinates from 0 to 32 and set their own pens and brushes.
QImage Icon(const IconPainter& draw) {
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

void Folder(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    p.setBrush(QColor(245, 200, 80));
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(14, 11);
    back.lineTo(28, 11);
    back.lineTo(28, 27);
    back.lineTo(3, 27);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(252, 222, 120));
    QPolygonF front;
    // The front shares its lower corners with the back, while its top edge is shifted to the
    // right, from 7 to 31, so the folder looks open.
    front << QPointF(3, 27) << QPointF(7, 15) << QPointF(31, 15) << QPointF(28, 27);
    p.drawPolygon(front);
}

void Disk(QPainter& p) {
    p.setPen(QPen(kNavy.darker(130), 1.5));
    p.setBrush(kNavy);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(9, 5, 14, 9));
    p.setBrush(QColor(170, 180, 195));
    p.drawRect(QRectF(9, 18, 14, 9));
    // The navy bar goes on last because it lies on top of the white plate.
    p.setBrush(kNavy);
    p.drawRect(QRectF(18, 6, 3, 6));
}

void ProgramChip(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    // Four pins each at x = 9, 14, 19 and 24, above and below. They end at y = 8 and y = 24,
    // exactly on the edges of the package drawn next.
    for (int i = 0; i < 4; ++i) {
        p.drawLine(QPointF(9 + 5 * i, 3), QPointF(9 + 5 * i, 8));
        p.drawLine(QPointF(9 + 5 * i, 24), QPointF(9 + 5 * i, 29));
    }
    p.setBrush(QColor(50, 55, 65));
    p.drawRoundedRect(QRectF(5, 8, 22, 16), 2, 2);
    p.setPen(QPen(kAmber, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 10), QPointF(16, 20));
    p.drawLine(QPointF(12, 16), QPointF(16, 21));
    p.drawLine(QPointF(20, 16), QPointF(16, 21));
}

void Person(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawEllipse(QRectF(11, 3, 10, 10));
    QPainterPath body;
    // Both curves have control points at y = 15, the height where they meet, so the shoulders join
    // without a kink at (16, 15).
    body.moveTo(5, 29);
    body.quadTo(5, 15, 16, 15);
    body.quadTo(27, 15, 27, 29);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kAmber);
    p.drawEllipse(QRectF(21, 19, 9, 9));
}

void Gauge(QPainter& p) {
    p.setPen(QPen(QColor(50, 50, 60), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(kGreen, 3));
    // Starts at twelve o'clock and runs counter-clockwise, filling the upper left quarter; the red
    // arc, starting at three o'clock, fills the upper right one.
    p.drawArc(QRectF(7, 7, 18, 18), 90 * 16, 90 * 16);
    p.setPen(QPen(kRed, 3));
    p.drawArc(QRectF(7, 7, 18, 18), 0, 90 * 16);
    p.setPen(QPen(QColor(30, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Points up and to the right at 45 degrees, into the middle of the red quarter.
    p.drawLine(QPointF(16, 16), QPointF(23, 9));
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
}

void Key(QPainter& p) {
    p.setPen(QPen(QColor(120, 90, 20), 1.5));
    p.setBrush(QColor(240, 200, 80));
    p.drawEllipse(QRectF(3, 3, 14, 14));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(7, 7, 5, 5));
    p.setBrush(QColor(240, 200, 80));
    QPolygonF blade;
    // The first and last points lie inside the key's round head, so the blade joins it without a
    // gap. The points from (26, 31) to (21, 26) form the teeth.
    blade << QPointF(14, 14) << QPointF(29, 29) << QPointF(26, 31) << QPointF(23, 28)
          << QPointF(21, 30) << QPointF(19, 28) << QPointF(21, 26) << QPointF(12, 16);
    p.drawPolygon(blade);
}

void Speaker(QPainter& p) {
    p.setPen(QPen(kNavy.darker(120), 1.5));
    p.setBrush(kNavy);
    QPolygonF cone;
    cone << QPointF(4, 12) << QPointF(10, 12) << QPointF(18, 5) << QPointF(18, 27)
         << QPointF(10, 20) << QPointF(4, 20);
    p.drawPolygon(cone);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAmber, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Each arc runs from 50 degrees below the horizontal to 50 above. Both ellipses are centred on
    // y = 16, the middle line of the cone, and reach x = 24 and x = 29.
    p.drawArc(QRectF(14, 10, 10, 12), -50 * 16, 100 * 16);
    p.drawArc(QRectF(13, 5, 16, 22), -50 * 16, 100 * 16);
}

void Window(QPainter& p) {
    p.setPen(QPen(QColor(50, 50, 60), 2));
    p.setBrush(QColor(190, 215, 240));
    QPolygonF pane;
    // Five points rather than four: the upper left corner is cut off by the slope from (4, 14) to
    // (12, 4).
    pane << QPointF(4, 28) << QPointF(4, 14) << QPointF(12, 4) << QPointF(28, 4) << QPointF(28, 28);
    p.drawPolygon(pane);
    p.setPen(QPen(kNavy, 3, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops 1 pixel short of the arrow's tip; the round caps of the 3-pixel pen merge
    // the lines there.
    p.drawLine(QPointF(16, 24), QPointF(16, 11));
    p.drawLine(QPointF(11, 16), QPointF(16, 10));
    p.drawLine(QPointF(21, 16), QPointF(16, 10));
}

void History(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 3, 22, 26));
    for (int i = 0; i < 8; ++i) {
        p.setPen(QPen(i == 2 || i == 5 ? kRed : kSteel, 2));
        // The 2.9-pixel step puts the eight lines from y = 6.5 to 26.8, inside the page, which
        // ends at 29.
        p.drawLine(QPointF(9, 6.5 + 2.9 * i), QPointF(23, 6.5 + 2.9 * i));
    }
}

void Monitor(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 50), 1.5));
    p.setBrush(QColor(40, 45, 55));
    p.drawRoundedRect(QRectF(2, 4, 28, 20), 2, 2);
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(QRectF(12, 24, 8, 3));
    p.drawRect(QRectF(8, 27, 16, 2));
    p.setPen(QPen(kGreen.lighter(140), 2));
    QPolygonF trace;
    trace << QPointF(5, 16) << QPointF(10, 16) << QPointF(13, 9) << QPointF(17, 21)
          << QPointF(20, 13) << QPointF(22, 16) << QPointF(27, 16);
    // A polyline stays open; a polygon would draw a line back from the last point to the first and
    // fill the shape.
    p.drawPolyline(trace);
}

// An application icon of size x size: a rounded navy tile with draw(painter, size) on it.
QImage TiledIcon(int size, const std::function<void(QPainter&, qreal)>& draw) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paint(0, 0, 0, size);
    paint.setColorAt(0, kNavy.lighter(150));
    paint.setColorAt(1, kNavy);
    p.setPen(QPen(kNavy.darker(150), qMax<qreal>(1.0, size / 48.0)));
    p.setBrush(paint);
    // The inset keeps the outline, which is centred on the tile's edge, inside the canvas. At size
    // 16 the inset and half the pen width are both 0.5, so it just fits; at 256 they are 8 and
    // about 2.7.
    const qreal inset = size / 32.0;
    p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size / 6.0,
                      size / 6.0);
    draw(p, size);
    return image;
}

// The program's icon (desktop menu, window): the shield, with the remote's waves.
void ProgramIcon(QPainter& p, qreal s) {
    DrawShield(p, QRectF(0.22 * s, 0.16 * s, 0.50 * s, 0.66 * s), kRed);
    // At size 16 the two arcs would be only 1.28 pixels apart, less than their 1.5-pixel pen, and
    // would run together.
    if (s >= 32) {
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 2; ++i) {
            p.setPen(QPen(kAmber, qMax<qreal>(1.5, s / 20), Qt::SolidLine, Qt::RoundCap));
            const qreal r = (0.10 + 0.08 * i) * s;
            // Both arcs share the centre (0.74 s, 0.30 s); the rect is built around it from the
            // radius, so at size 100 the radii are 10 and 18.
            p.drawArc(QRectF(0.74 * s - r, 0.30 * s - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
        }
    }
}

// The driver installer's icon: the cable's plug.
void InstallerIcon(QPainter& p, qreal s) {
    // cable from the bottom into the plug
    p.setPen(QPen(QColor(20, 20, 25), qMax<qreal>(2.0, s / 10), Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable;
    cable.moveTo(0.5 * s, 0.90 * s);
    // All four points have x = 0.5 s, so the curve is a straight upright line. Its top at 0.64 s
    // lies just below the shell's bottom edge at 0.62 s, and the round cap closes the gap
    // underneath the shell.
    cable.cubicTo(0.5 * s, 0.78 * s, 0.5 * s, 0.74 * s, 0.5 * s, 0.64 * s);
    p.drawPath(cable);
    // the plug's shell, a trapezoid with two rows of pins
    QPolygonF shell;
    shell << QPointF(0.18 * s, 0.26 * s) << QPointF(0.82 * s, 0.26 * s)
          << QPointF(0.72 * s, 0.62 * s) << QPointF(0.28 * s, 0.62 * s);
    QLinearGradient metal(0, 0.26 * s, 0, 0.62 * s);
    metal.setColorAt(0, QColor(235, 238, 242));
    metal.setColorAt(1, QColor(150, 158, 170));
    p.setPen(QPen(QColor(60, 65, 75), qMax<qreal>(1.0, s / 40)));
    p.setBrush(metal);
    p.drawPolygon(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    // The radius is slightly more than half the 0.10 s spacing, so neighbouring pins in a row
    // touch. The lower row starts half a step further in, at 0.35 s, which staggers it against the
    // upper one.
    const qreal pin = 0.055 * s;
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF((0.30 + 0.10 * i) * s, 0.37 * s), pin, pin);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF((0.35 + 0.10 * i) * s, 0.50 * s), pin, pin);
}

// orvel_picturegen --icons FOLDER: orvel-<size>.png for the desktop's icon theme and
// lorvaninstall-<size>.png for the driver installer's window.
int WriteIcons(const QString& out) {
    // The result is not checked here: if the folder cannot be made, the saves into it fail and set
    // the exit code.
    QDir().mkpath(out);
    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= Save(TiledIcon(size, ProgramIcon), out + QString("/orvel-%1.png").arg(size));
    for (int size : {16, 32, 48})
        ok &= Save(TiledIcon(size, InstallerIcon),
                   out + QString("/lorvaninstall-%1.png").arg(size));
    return ok ? 0 : 1;
}

// A proximity zone seen from above: the car in the middle of its sensing field. Triggered, the
// field glows red; quiet, it is a faint grey ring.
QImage ZonePicture(bool triggered) {
    QImage image = Canvas(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(24, 24);
    // The gradient's radius is 1 pixel more than the disc's, so the rim comes close to the last
    // colour without quite reaching it.
    QRadialGradient field(centre, 23);
    if (triggered) {
        field.setColorAt(0, QColor(255, 120, 100));
        // Full red is reached 16.1 pixels out (0.7 x 23), just outside the dashed ring of radius
        // 15.
        field.setColorAt(0.7, kRed);
        field.setColorAt(1, kRed.darker(150));
    } else {
        field.setColorAt(0, QColor(235, 238, 242));
        field.setColorAt(1, QColor(190, 196, 205));
    }
    p.setPen(QPen(triggered ? kRed.darker(170) : kSteel, 1.5));
    p.setBrush(field);
    p.drawEllipse(centre, 22, 22);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(triggered ? QColor(255, 230, 220) : QColor(160, 168, 180), 1.2, Qt::DashLine));
    p.drawEllipse(centre, 15, 15);
    // the car, from above
    p.setPen(QPen(QColor(30, 30, 40), 1));
    p.setBrush(kNavy);
    // Centred on (24, 24) like the field. The corners of the rect are about 13.4 pixels out, so
    // the car stays within the dashed ring.
    p.drawRoundedRect(QRectF(18, 12, 12, 24), 4, 4);
    p.setBrush(QColor(190, 215, 240));
    p.drawRect(QRectF(20, 16, 8, 4));
    p.drawRect(QRectF(20, 29, 8, 3));
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The arguments are checked before Qt starts, and misuse returns 2, which a build can tell
    // from the 1 of a failed save.
    const bool iconMode = argc == 3 && QByteArray(argv[1]) == "--icons";
    if (argc != 2 && !iconMode) {
        std::fprintf(stderr, "usage: orvel_picturegen OUTPUT_FOLDER\n"
                             "       orvel_picturegen --icons OUTPUT_FOLDER\n");
        return 2;
    }
    // Has to happen before the QGuiApplication below, which picks its platform plugin when
    // constructed. With offscreen, a build machine needs no display; a value already set is
    // respected.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before HomePicture runs, since drawing text needs the application's font support.
    QGuiApplication app(argc, argv);
    if (iconMode)
        return WriteIcons(QString::fromLocal8Bit(argv[2]));
    const QString out = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parents as well, so the output folder itself need not exist.
    QDir().mkpath(out + "/pictures");
    QDir().mkpath(out + "/formbitmaps");
    QDir().mkpath(out + "/toolbar");

    // The &= form evaluates each save whatever the earlier results, so one run reports every
    // picture that could not be written.
    bool ok = true;
    ok &= Save(HomePicture(), out + "/pictures/149.png");
    ok &= Save(SystemStatePicture(), out + "/pictures/147.png");
    ok &= Save(ZonePicture(true), out + "/pictures/300.png");
    ok &= Save(ZonePicture(false), out + "/pictures/301.png");
    ok &= Save(Lamp(true), out + "/formbitmaps/154.png");
    ok &= Save(Lamp(false), out + "/formbitmaps/155.png");
    // Each entry pairs a file name without extension with the function that paints it: "open"
    // becomes toolbar/open.png, drawn by Folder. A new icon needs its painter and one entry here.
    const std::pair<const char*, IconPainter> icons[] = {
        {"open", Folder},   {"save", Disk},       {"program", ProgramChip}, {"user", Person},
        {"diag", Gauge},    {"starter", Key},     {"voice", Speaker},       {"windows", Window},
        {"event", History}, {"monitor", Monitor},
    };
    for (const auto& [name, draw] : icons) {
        ok &= Save(Icon(draw), out + "/toolbar/" + name + ".png");
    }
    return ok ? 0 : 1;
}
