/*
 * Turns numbered requests for text, lamps, pictures, enabling and visibility into calls on the
 * widgets of one form. Find resolves a number once and keeps the answer. The text, lamp and
 * picture setters then compare with the last value they applied and return early on a match, while
 * Enable, Show and Repaint keep no record and act on every call.
 */
#include "QtFormSink.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "Controls.h"
#include "FormLoader.h"

namespace orvel {

QtFormSink::QtFormSink(QWidget* form) : m_form(form) {}

QWidget* QtFormSink::Find(int id) {
    const auto found = m_controls.find(id);
    if (found != m_controls.end())
        return found->second;
    QWidget* control = m_form ? FindControl<QWidget>(m_form, id) : nullptr;
    // A missing control is cached as null too, so a number asked for before its widget exists
    // stays unresolved for this sink.
    m_controls[id] = control;
    return control;
}

void QtFormSink::SetText(int id, const std::string& text) {
    Shown& shown = m_shown[id];
    // An empty optional equals no string, so the first call goes through even when the text is
    // empty.
    if (shown.text == text)
        return;
    QWidget* control = Find(id);
    if (control == nullptr)
        return;
    shown.text = text;
    const QString value = QString::fromStdString(text);
    // The lamp is tried before QLabel, so a widget that matches both casts gets the lamp's own
    // SetText.
    if (auto* lamp = qobject_cast<CLampLabel*>(control)) {
        lamp->SetText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    }
}

void QtFormSink::SetLamp(int id, bool on) {
    Shown& shown = m_shown[id];
    if (shown.lamp == on)
        return;
    auto* lamp = qobject_cast<CLampLabel*>(Find(id));
    if (lamp == nullptr)
        return;
    shown.lamp = on;
    if (on) {
        lamp->On();
    } else {
        lamp->Off();
    }
}

void QtFormSink::SetButtonPicture(int buttonId, bool on) {
    Shown& shown = m_shown[buttonId];
    if (shown.picture == on)
        return;
    auto* button = qobject_cast<CTwoStateButton*>(Find(buttonId));
    if (button == nullptr)
        return;
    shown.picture = on;
    if (on) {
        button->ShowOn();
    } else {
        button->ShowOff();
    }
}

void QtFormSink::SetPicture(int pictureId, bool on) {
    Shown& shown = m_shown[pictureId];
    if (shown.picture == on)
        return;
    auto* picture = qobject_cast<QLabel*>(Find(pictureId));
    if (picture == nullptr)
        return;
    shown.picture = on;
    // The pixmap is taken at this moment and a repeated state returns early above, so SetPictures
    // has to run before the first SetPicture.
    picture->setPixmap(on ? m_on : m_off);
}

void QtFormSink::Enable(int id, bool enabled) {
    if (QWidget* control = Find(id))
        control->setEnabled(enabled);
}

void QtFormSink::Show(int id, bool visible) {
    // An explicit hide or show stays as set when the form itself is shown later.
    QWidget* control = Find(id);
    if (control == nullptr)
        return;
    control->setVisible(visible);
    // A caption goes with the control it names (its buddy), so no caption stands alone.
    for (QLabel* label : m_form->findChildren<QLabel*>()) {
        if (label->buddy() == control)
            label->setVisible(visible);
    }
}

void QtFormSink::Repaint() {
    if (m_form)
        m_form->update();
}

}  // namespace orvel
