#pragma once
// The small controls that the forms share: CTextLabel (a label with its own colours and font),
// CLampLabel (an indicator lamp: red background when on) and CTwoStateButton (a push button
// paired with a picture that shows its on or off state). The form loader creates them by class
// name, so a .ui file only has to declare them as custom widgets.

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace orvel {

// A static text with its own text colour (window text at first), background (button face at
// first) and font (the default GUI font at first). Every change redraws it at once.
class CTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit CTextLabel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetText(int number);  // "%d"
    void SetTextColor(const QColor& colour);
    void SetBkColor(const QColor& colour);
    void SetFontName(const QString& name);
    void SetFontSize(int pixelHeight);
    void SetBold(bool bold);  // weight 700, else 400

    QColor TextColor() const { return m_textColour; }
    QColor BkColor() const { return m_background; }

private:
    void ApplyColours();
    void ApplyFont(const QFont& font);
    QColor m_textColour;
    QColor m_background;
};

// An indicator lamp: a static text whose background is red when on and the button face when off.
class CLampLabel : public QLabel {
    Q_OBJECT
public:
    static inline const QColor kOnColour{255, 0, 0};

    explicit CLampLabel(QWidget* parent = nullptr);

    void On();
    void Off();
    bool IsOn() const { return m_background == kOnColour; }
    void SetBkColor(const QColor& colour);
    void SetTextColor(const QColor& colour);
    void SetText(const QString& text);

    QColor TextColor() const { return m_textColour; }
    QColor BkColor() const { return m_background; }

private:
    void ApplyColours();
    QColor m_textColour;
    QColor m_background;
};

// A push button paired with a picture control that shows an on or an off picture. A button used
// before Setup, or set up without the picture it needs, reports that once and never again.
class CTwoStateButton : public QPushButton {
    Q_OBJECT
public:
    explicit CTwoStateButton(QWidget* parent = nullptr);

    // picture: the paired picture control; nullptr means the button has no picture control.
    void Setup(const QPixmap& on, const QPixmap& off, QLabel* picture);
    void ShowOn();
    void ShowOff();
    void SetText(const QString& text) { setText(text); }

    // Which picture is shown now: 1 on, 0 off, -1 none yet.
    int ShownState() const { return m_shown; }

private:
    void Show(bool on);
    QPixmap m_on;
    QPixmap m_off;
    QPointer<QLabel> m_picture;
    bool m_bNoPicture = false;
    bool m_bSetUp = false;
    bool m_bErrorReported = false;
    int m_shown = -1;
};

}  // namespace orvel
