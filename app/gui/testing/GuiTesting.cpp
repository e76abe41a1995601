/*
 * Helps GUI tests drive modal dialogs and save window pictures. ModalDriver queues steps and polls
 * with a timer, because a modal dialog blocks the code that opened it while its event loop still
 * delivers timer ticks. The picture functions let a widget settle, grab it and pass the result to
 * Save, which writes a file if a folder is set in the environment.
 */
#include "GuiTesting.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPainter>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>

namespace orvel::testing {

void RegisterBuildResources() {
    const QString folder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
    for (const char* name : {"OrvelResLO.rcc", "OrvelResHIForms.rcc"}) {
        // qFatal ends the program, since the dialogs under test cannot be built without their
        // forms.
        if (!QResource::registerResource(folder + "/" + name)) {
            qFatal("cannot register %s/%s", qPrintable(folder), name);
        }
    }
}

ModalDriver::ModalDriver(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::Poll);
}

ModalDriver& ModalDriver::Then(Step step) {
    m_steps.push_back(std::move(step));
    if (!m_timer.isActive())
        m_timer.start(20);
    return *this;
}

// Hands the front step to the active modal widget if it is visible and is not the one handled
// last.
void ModalDriver::Poll() {
    if (m_steps.empty()) {
        m_timer.stop();  // nothing left to answer: no polling
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == m_last || !modal->isVisible())
        return;
    // Remembered and popped before the step runs, because a step may spin the event loop and
    // re-enter Poll; the same dialog must not then consume the next step. As a QPointer, m_last
    // turns null when the dialog is destroyed, so a new one at the same address still counts as
    // new.
    m_last = modal;
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    ++m_handled;
    if (m_steps.empty())
        m_timer.stop();
    step(modal);
}

void ClickControl(QWidget* root, int id) {
    auto* button = root->findChild<QAbstractButton*>(QString("c%1").arg(id));
    // On failure QVERIFY2 marks the test failed and returns from this function only; the caller
    // goes on.
    QVERIFY2(button != nullptr, qPrintable(QString("no button c%1").arg(id)));
    QTest::mouseClick(button, Qt::LeftButton);
}

// A missing property reads as 0, so a button without both would match group 0, index 0.
QRadioButton* RadioOf(QWidget* form, int group, int index) {
    for (QRadioButton* button : form->findChildren<QRadioButton*>()) {
        if (button->property("radioGroup").toInt() == group &&
            button->property("radioIndex").toInt() == index)
            return button;
    }
    return nullptr;
}

ModalDriver::Step ContinueWhenDisarmed(int timeoutMs) {
    return [timeoutMs](QWidget* modal) {
        auto* message = modal->findChild<QLabel*>("c1518");
        // Keeps the event loop running while it waits, so the gate's own timer can update the
        // text. On a timeout it returns before the click and the gate stays open.
        QTRY_COMPARE_WITH_TIMEOUT(message->text(),
                                  QString("System is disarmed and ignition is off."), timeoutMs);
        ClickControl(modal, 1);
    };
}

ModalDriver::Step TypeCodes(const QString& entry, const QString& confirm) {
    // The texts are captured by value because the step runs after TypeCodes has returned.
    return [entry, confirm](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>("c1252"), entry);
        QTest::keyClicks(modal->findChild<QLineEdit*>("c1253"), confirm);
        ClickControl(modal, 1);
    };
}

QPixmap GrabWithCaption(QWidget* dialog) {
    const QPixmap body = dialog->grab();
    QFont font = dialog->font();
    font.setBold(true);
    // With a font height of 15 the bar is 23 pixels, and a 400x300 dialog gives a 400x323 picture.
    const int bar = QFontMetrics(font).height() + 8;
    QPixmap picture(body.width(), body.height() + bar);
    picture.fill(dialog->palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.fillRect(0, 0, body.width(), bar, dialog->palette().color(QPalette::Highlight));
    painter.setPen(dialog->palette().color(QPalette::HighlightedText));
    painter.setFont(font);
    painter.drawText(QRect(6, 0, body.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     dialog->windowTitle());
    painter.drawPixmap(0, bar, body);
    // Painting must end before the pixmap is handed back.
    painter.end();
    return picture;
}

QString PictureFolder() {
    return qEnvironmentVariable("ORVEL_SCREENSHOT_DIR");
}

void UsePictureLook() {
    QStyle* style = QStyleFactory::create("Fusion");
    // The application takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    QFont font("DejaVu Sans", 9);
    QApplication::setFont(font);
}

namespace {

bool Save(const QPixmap& picture, const QString& name) {
    const QString folder = PictureFolder();
    // False means that no picture was written, also when none was wanted; a failed write gives a
    // warning as well.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString path = QDir(folder).filePath(name);
    if (!picture.save(path, "PNG")) {
        qWarning("cannot write the picture %s", qPrintable(path));
        return false;
    }
    return true;
}

void ShowAndSettle(QWidget* widget) {
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget);
    QCoreApplication::processEvents();
}

}  // namespace

bool SaveWindowPicture(QWidget* window, const QString& name) {
    window->resize(kPictureWindowSize);
    ShowAndSettle(window);
    return Save(GrabWithCaption(window), name);
}

bool SaveDialogPicture(QWidget* dialog, const QString& name) {
    ShowAndSettle(dialog);
    return Save(GrabWithCaption(dialog), name);
}

bool SavePartPicture(QWidget* widget, const QString& name) {
    // Lets pending layout and paint events finish; the widget is not shown or resized here.
    QCoreApplication::processEvents();
    return Save(widget->grab(), name);
}

}  // namespace orvel::testing
