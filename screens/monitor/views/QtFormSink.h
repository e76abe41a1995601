#pragma once
// QtFormSink: FormSink on the controls of a loaded form, found by number. It remembers what
// each control shows and skips calls that would change nothing, so the monitor's frequent
// rewrites cost no redraws.

#include <QPixmap>
#include <QWidget>
#include <map>
#include <optional>

#include "FormSink.h"

namespace orvel {

class QtFormSink final : public FormSink {
public:
    // form: the root of the loaded form.
    explicit QtFormSink(QWidget* form);

    void SetText(int id, const std::string& text) override;
    void SetLamp(int id, bool on) override;
    void SetButtonPicture(int buttonId, bool on) override;
    void SetPicture(int pictureId, bool on) override;
    void Enable(int id, bool enabled) override;
    void Show(int id, bool visible) override;
    void Repaint() override;
    // The pictures of the two-state outputs (known once the form base has loaded them).
    void SetPictures(const QPixmap& on, const QPixmap& off) {
        m_on = on;
        m_off = off;
    }

private:
    struct Shown {
        std::optional<std::string> text;
        std::optional<bool> lamp;
        std::optional<bool> picture;
    };
    QWidget* Find(int id);

    QWidget* m_form;
    QPixmap m_on;
    QPixmap m_off;
    std::map<int, QWidget*> m_controls;
    std::map<int, Shown> m_shown;
};

}  // namespace orvel
