// Draws the remote transmitter pictures of the remote dialogs as PNG files, one per bitmap id,
// each a key fob seen from above with the buttons of one row shown pressed. Run at build time:
//     orvel_remote_picturegen OUTPUT_FOLDER

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Drawn at twice the size the rows show them, so that they stay sharp where a dialog shows
// them larger.
constexpr int kWidth = 104;
constexpr int kHeight = 40;
// The painter is scaled by this, so the drawing code works in 104 by 40 units while the PNG has
// 208 by 80 pixels.
constexpr int kScale = 2;

enum class Glyph { LockOpen, LockClosed, LockBoth, Trunk, Star, Headlights, Panic, Option, Number };

struct ButtonLook {
    Glyph glyph;
    int number = 0;  // Glyph::Number
};

enum class Remote { ThreeButton, FourButton, Pacera, FiveButton };

// The buttons of each remote, left to right.
std::vector<ButtonLook> ButtonsOf(Remote remote) {
    switch (remote) {
        case Remote::ThreeButton:
            return {{Glyph::LockBoth}, {Glyph::Trunk}, {Glyph::Star}};
        case Remote::FourButton:
            return {{Glyph::LockBoth}, {Glyph::Trunk}, {Glyph::Star}, {Glyph::Headlights}};
        case Remote::Pacera:
            return {{Glyph::LockClosed}, {Glyph::LockOpen}, {Glyph::Panic}, {Glyph::Option}};
        case Remote::FiveButton:
            return {{Glyph::Number, 1},
                    {Glyph::Number, 2},
                    {Glyph::Number, 3},
                    {Glyph::Number, 4},
                    {Glyph::Number, 5}};
    }
    // Reached only for a value outside the enum; Draw's button loop then has nothing to do.
    return {};
}

// A picture: its bitmap id, the remote and the buttons shown pressed (bit i = button i).
struct Picture {
    // Also the file name: id 388 is written as 388.png, which RemotePicture later loads by the
    // same number.
    int id;
    Remote remote;
    // For example 0b101 on the three-button remote presses buttons 0 and 2, lock/unlock and star.
    // Bits above the remote's last button would press nothing, yet still light the lamp.
    unsigned pressed;
};

// Button order: 3-button lock/unlock 0, trunk 1, * 2; 4-button the same and headlights 3;
// Pacera lock 0, unlock 1, panic 2, */opt 3; 5-button buttons 1..5.
// clang-format off
const std::vector<Picture> kPictures = {
    {388, Remote::ThreeButton, 0b001}, {389, Remote::ThreeButton, 0b010},
    {390, Remote::ThreeButton, 0b101}, {391, Remote::ThreeButton, 0b100},
    {392, Remote::ThreeButton, 0b011}, {387, Remote::ThreeButton, 0b110},

    {142, Remote::FourButton, 0b0001}, {143, Remote::FourButton, 0b0010},
    {144, Remote::FourButton, 0b0101}, {145, Remote::FourButton, 0b1000},
    {146, Remote::FourButton, 0b0100}, {147, Remote::FourButton, 0b0011},
    {148, Remote::FourButton, 0b1100}, {149, Remote::FourButton, 0b1010},
    {150, Remote::FourButton, 0b0110}, {410, Remote::FourButton, 0b1001},

    {174, Remote::Pacera, 0b0001}, {170, Remote::Pacera, 0b0010},
    {172, Remote::Pacera, 0b0011}, {173, Remote::Pacera, 0b0100},
    {171, Remote::Pacera, 0b1000}, {175, Remote::Pacera, 0b1010},
    {176, Remote::Pacera, 0b0101}, {177, Remote::Pacera, 0b1100},
    {178, Remote::Pacera, 0b1001}, {179, Remote::Pacera, 0b0110},

    {396, Remote::FiveButton, 0b00001}, {397, Remote::FiveButton, 0b00010},
    {398, Remote::FiveButton, 0b00100}, {399, Remote::FiveButton, 0b01000},
};
// clang-format on

void DrawPadlock(QPainter& p, const QPointF& c, qreal s, bool open) {
    // Body in the lower half, shackle above it; an open shackle is lifted and swung aside.
    const QRectF body(c.x() - 0.3 * s, c.y() - 0.02 * s, 0.6 * s, 0.44 * s);
    // w is both the distance between the shackle's legs and the diameter of the arc that joins
    // them; h is the height of the closed shackle above the body.
    const qreal w = 0.38 * s, h = 0.42 * s;
    const qreal lift = open ? 0.14 * s : 0;
    const qreal left = c.x() - w / 2;
    const qreal bottom = body.top();
    QPainterPath shackle;
    // An open shackle's left leg ends above the body by the lift, while its right leg still
    // reaches the body, so only one side looks released.
    shackle.moveTo(left, open ? bottom - lift : bottom);
    shackle.lineTo(left, bottom - h + w / 2 - lift);
    // The arc starts at 180 degrees, the left end, and the negative sweep takes it clockwise over
    // the top to the right end. The line before stops at the middle height of the arc's square, so
    // the two join without a step.
    shackle.arcTo(QRectF(left, bottom - h - lift, w, w), 180, -180);
    shackle.lineTo(left + w, bottom);
    QPen pen = p.pen();
    pen.setWidthF(std::max<qreal>(1.2, 0.1 * s));
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    // The body is filled with the pen's colour, so that the whole padlock follows the colour Draw
    // chose for a pressed or released button.
    p.setBrush(pen.color());
    p.drawRoundedRect(body, 1.2, 1.2);
    p.restore();
}

// Draws in the painter's current pen, which the caller sets first; c is the middle and s the side
// of the square the glyph is fitted to. The painter's font and brush are left changed, so Draw
// sets its brush again for each button.
void DrawGlyph(QPainter& p, const ButtonLook& look, const QPointF& c, qreal s) {
    QFont font("DejaVu Sans");
    font.setBold(true);
    // The cast cuts off the fraction: a four-button remote has s = 12.675, and 0.75 * 12.675 = 9.5
    // becomes 9 pixels.
    font.setPixelSize(static_cast<int>(0.75 * s));
    p.setFont(font);
    const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
    switch (look.glyph) {
        case Glyph::LockOpen:
            DrawPadlock(p, c, s, true);
            break;
        case Glyph::LockClosed:
            DrawPadlock(p, c, s, false);
            break;
        // The button that both locks and unlocks is shown with the closed padlock.
        case Glyph::LockBoth:
            DrawPadlock(p, c, s, false);
            break;
        case Glyph::Trunk: {
            // A car's back seen from behind with its lid up.
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(c.x() - 0.42 * s, c.y() - 0.1 * s, 0.84 * s, 0.42 * s), 2, 2);
            p.drawLine(QPointF(c.x() - 0.3 * s, c.y() - 0.1 * s),
                       QPointF(c.x() - 0.18 * s, c.y() - 0.45 * s));
            p.drawLine(QPointF(c.x() + 0.3 * s, c.y() - 0.1 * s),
                       QPointF(c.x() + 0.18 * s, c.y() - 0.45 * s));
            p.drawLine(QPointF(c.x() - 0.18 * s, c.y() - 0.45 * s),
                       QPointF(c.x() + 0.18 * s, c.y() - 0.45 * s));
            break;
        }
        case Glyph::Star: {
            // An asterisk sits high in its line of text and is small for its font size, so it gets
            // a larger font and its box is moved down to bring it to the button's middle.
            QFont large = font;
            large.setPixelSize(static_cast<int>(1.2 * s));
            p.setFont(large);
            p.drawText(box.translated(0, 0.22 * s), Qt::AlignCenter, "*");
            break;
        }
        case Glyph::Headlights:
            p.setBrush(Qt::NoBrush);
            // Qt counts these angles in sixteenths of a degree: from 90 over 180 degrees is the
            // left half of the ellipse, with its flat side towards the beams on the right.
            p.drawChord(QRectF(c.x() - 0.35 * s, c.y() - 0.3 * s, 0.45 * s, 0.6 * s), 90 * 16,
                        180 * 16);
            for (int i = -1; i <= 1; ++i) {
                p.drawLine(QPointF(c.x() + 0.05 * s, c.y() + i * 0.2 * s),
                           QPointF(c.x() + 0.4 * s, c.y() + i * 0.2 * s));
            }
            break;
        case Glyph::Panic:
            p.drawText(box, Qt::AlignCenter, "!");
            break;
        case Glyph::Option: {
            QFont small = font;
            small.setPixelSize(static_cast<int>(0.42 * s));
            p.setFont(small);
            // Two lines of text have to fit in the box, hence the smaller font.
            p.drawText(box, Qt::AlignCenter, "*/\nOpt");
            break;
        }
        case Glyph::Number:
            p.drawText(box, Qt::AlignCenter, QString::number(look.number));
            break;
    }
}

// Paints from back to front: ring, body, lamp, then each button's face with its glyph on top.
// Later shapes cover earlier ones, so the order matters.
QImage Draw(const Picture& picture) {
    QImage image(kWidth * kScale, kHeight * kScale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; clearing them also keeps the area around the key fob
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);

    // Key ring and body.
    p.setPen(QPen(QColor(120, 120, 128), 2));
    p.setBrush(Qt::NoBrush);
    // The ring spans x 2 to 16 and the body starts at x 10, so the body drawn next hides the
    // ring's right part.
    p.drawEllipse(QRectF(2, 13, 14, 14));
    const QRectF body(10, 3, kWidth - 12, kHeight - 6);
    QLinearGradient shell(body.topLeft(), body.bottomLeft());
    shell.setColorAt(0, QColor(78, 82, 92));
    shell.setColorAt(1, QColor(32, 34, 40));
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.setBrush(shell);
    p.drawRoundedRect(body, 14, 14);
    // The transmitter's lamp.
    p.setPen(Qt::NoPen);
    // The lamp is lit as soon as one button is pressed.
    p.setBrush(picture.pressed ? QColor(255, 70, 50) : QColor(90, 30, 30));
    p.drawEllipse(QRectF(16, kHeight / 2.0 - 2, 4, 4));

    const std::vector<ButtonLook> buttons = ButtonsOf(picture.remote);
    const qreal left = 25, right = kWidth - 6;
    // The buttons share the width from x 25 to 98 equally: four of them get 73 / 4 = 18.25 each,
    // and the gap of 2 leaves a diameter of 16.25. The height limit of 28 would matter only with
    // fewer than three buttons.
    const qreal step = (right - left) / buttons.size();
    const qreal size = std::min<qreal>(step - 2, kHeight - 12);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const bool pressed = (picture.pressed >> i) & 1u;
        const QPointF centre(left + step * (i + 0.5), kHeight / 2.0);
        // The gradient's centre lies up and to the left of the button's, which makes the face look
        // lit from there.
        QRadialGradient face(centre - QPointF(2, 3), size);
        face.setColorAt(0, pressed ? QColor(255, 120, 90) : QColor(205, 208, 214));
        face.setColorAt(1, pressed ? QColor(200, 30, 20) : QColor(125, 128, 136));
        p.setPen(QPen(pressed ? QColor(255, 220, 120) : QColor(15, 15, 18), pressed ? 2 : 1));
        p.setBrush(face);
        p.drawEllipse(centre, size / 2, size / 2);
        p.setPen(QPen(pressed ? Qt::white : QColor(30, 32, 38), 1.4));
        DrawGlyph(p, buttons[i], centre, size * 0.78);
    }
    return image;
}

}  // namespace

// Returns 0 when all pictures were written, 1 when at least one failed and 2 for a wrong call, so
// that a build step can stop on it.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvel_remote_picturegen OUTPUT_FOLDER\n");
        return 2;
    }
    // Has to be set before QGuiApplication is constructed, which picks the platform then.
    // Offscreen lets the tool run on a build machine without a display; a platform chosen by the
    // caller is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The result is not looked at here: a folder that cannot be made shows up as failed saves
    // below.
    QDir().mkpath(out);
    bool ok = true;
    for (const Picture& picture : kPictures) {
        const QString path = QString("%1/%2.png").arg(out).arg(picture.id);
        if (!Draw(picture).save(path, "PNG")) {
            std::fprintf(stderr, "orvel_remote_picturegen: cannot write %s\n", qPrintable(path));
            // The loop goes on after a failure, so one run reports every picture that could not be
            // written.
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
