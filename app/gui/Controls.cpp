/*
 * Label and button controls that repaint at once after most changes, so a new colour shows even
 * while the caller keeps the event loop busy. The two label classes hold their colours as members
 * and push both into the palette through PaintColours. The button drives a separate picture label:
 * Setup must come before ShowOn or ShowOff, and the first failure is shown in a message box and
 * makes later calls return at once.
 */
#include "Controls.h"

#include <QApplication>
#include <QPalette>

#include "MessageBox.h"

namespace orvel {
namespace {

QColor WindowTextColour() {
    return QApplication::palette().color(QPalette::WindowText);
}
QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Button);
}

// Starts from the label's own palette, so its other roles stay as they are. Without
// autoFillBackground the label would not paint the Window colour.
void PaintColours(QLabel* label, const QColor& text, const QColor& background) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, background);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->repaint();
}

}  // namespace

CTextLabel::CTextLabel(QWidget* parent)
    : QLabel(parent), m_textColour(WindowTextColour()), m_background(ButtonFaceColour()) {
    ApplyColours();
}

void CTextLabel::SetText(const QString& text) {
    setText(text);
    repaint();
}

void CTextLabel::SetText(int number) {
    SetText(QString::number(number));
}

void CTextLabel::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    ApplyColours();
}

void CTextLabel::SetBkColor(const QColor& colour) {
    m_background = colour;
    ApplyColours();
}

// Changes a copy of the current font, so family, size and weight set by separate calls add up.
void CTextLabel::SetFontName(const QString& name) {
    QFont f = font();
    f.setFamily(name);
    ApplyFont(f);
}

void CTextLabel::SetFontSize(int pixelHeight) {
    QFont f = font();
    f.setPixelSize(pixelHeight);
    ApplyFont(f);
}

void CTextLabel::SetBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    ApplyFont(f);
}

void CTextLabel::ApplyColours() {
    PaintColours(this, m_textColour, m_background);
}

void CTextLabel::ApplyFont(const QFont& f) {
    setFont(f);
    repaint();
}

CLampLabel::CLampLabel(QWidget* parent)
    : QLabel(parent), m_textColour(WindowTextColour()), m_background(ButtonFaceColour()) {
    ApplyColours();
}

void CLampLabel::On() {
    SetBkColor(kOnColour);
}
// Reads the button face from the palette at the time of the call. IsOn() compares the background
// with kOnColour, so the colour itself is the lamp's state.
void CLampLabel::Off() {
    SetBkColor(ButtonFaceColour());
}

void CLampLabel::SetBkColor(const QColor& colour) {
    m_background = colour;
    ApplyColours();
}

void CLampLabel::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    ApplyColours();
}

void CLampLabel::SetText(const QString& text) {
    setText(text);
}

void CLampLabel::ApplyColours() {
    PaintColours(this, m_textColour, m_background);
}

CTwoStateButton::CTwoStateButton(QWidget* parent) : QPushButton(parent) {}

void CTwoStateButton::Setup(const QPixmap& on, const QPixmap& off, QLabel* picture) {
    m_on = on;
    m_off = off;
    m_picture = picture;
    // Remembers a deliberate null. m_picture is a QPointer and also becomes null when the label is
    // deleted, and Show has to tell the two apart.
    m_bNoPicture = picture == nullptr;
    m_bSetUp = true;
}

void CTwoStateButton::ShowOn() {
    Show(true);
}
void CTwoStateButton::ShowOff() {
    Show(false);
}

// A button set up with a null picture passes both branches silently, and ShownState() stays -1.
// One never set up, or whose label has since been deleted, gets the message instead.
void CTwoStateButton::Show(bool on) {
    if (m_bErrorReported)
        return;
    if (m_picture) {
        const QPixmap& picture = on ? m_on : m_off;
        if (picture.isNull()) {
            Messages().Show(std::string(on ? "On bitmap not initialized for "
                                           : "Off bitmap not initialized for ") +
                                text().toStdString(),
                            MbIcon::Exclamation);
            m_bErrorReported = true;
            return;
        }
        m_picture->setPixmap(picture);
        if (on)
            m_picture->repaint();
        m_shown = on ? 1 : 0;
    } else if (!m_bNoPicture || !m_bSetUp) {
        Messages().Show("CStatic control not initialized for " + text().toStdString(),
                        MbIcon::Exclamation);
        m_bErrorReported = true;
    }
}

}  // namespace orvel
