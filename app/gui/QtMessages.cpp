/*
 * Shows the program's message boxes with QMessageBox. Show translates the seam's icon and button
 * choices to Qt values, runs the box modally, and turns the button that ended it back into the
 * seam's answer, so callers need no Qt types. The three translations are free functions that hold
 * no state.
 */
#include "QtMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace orvel {
namespace {

QMessageBox::Icon ToQt(MbIcon icon) {
    switch (icon) {
        case MbIcon::None:
            return QMessageBox::NoIcon;
        case MbIcon::Information:
            return QMessageBox::Information;
        case MbIcon::Exclamation:
            return QMessageBox::Warning;
        case MbIcon::Error:
            return QMessageBox::Critical;
        case MbIcon::Question:
            return QMessageBox::Question;
    }
    // Reached only by a value outside the cases above; the box then simply has no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(MbButtons buttons) {
    switch (buttons) {
        case MbButtons::Ok:
            return QMessageBox::Ok;
        case MbButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MbButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MbButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MbButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MbAnswer FromQt(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return MbAnswer::Ok;
        case QMessageBox::Yes:
            return MbAnswer::Yes;
        case QMessageBox::No:
            return MbAnswer::No;
        case QMessageBox::Retry:
            return MbAnswer::Retry;
        default:
            // Cancel has no case of its own and lands here with any other result, so an unexpected
            // value is never taken for consent.
            return MbAnswer::Cancel;
    }
}

}  // namespace

MbAnswer QtMessages::Show(const std::string& text, const std::string& caption, MbButtons buttons,
                          MbIcon icon) {
    // The parent may be null when no window is active; the box then stands alone. An empty caption
    // would leave the title bar without the program's name.
    QMessageBox box(ToQt(icon),
                    caption.empty() ? QString("Orvel") : QString::fromStdString(caption),
                    QString::fromStdString(text), ToQt(buttons), QApplication::activeWindow());
    return FromQt(box.exec());
}

}  // namespace orvel
