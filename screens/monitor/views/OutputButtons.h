#pragma once
// The output buttons of the input/output screens: each two-state button shows its state on the
// picture paired with it, and every button that sends a command is connected to the screen's
// press handler.

#include <QAbstractButton>
#include <QLabel>
#include <vector>

#include "Controls.h"
#include "FormSink.h"
#include "OrvelUserView.h"

namespace orvel {

// Call after the form base's initial update (it loads the on and off bitmaps). press(id) runs
// when the button with that id is clicked.
template <class Press>
void SetupOutputButtons(COrvelUserView& view, const std::vector<ButtonPairing>& pairings,
                        const std::vector<int>& buttons, Press press) {
    for (const ButtonPairing& pairing : pairings) {
        auto* button = view.Control<CTwoStateButton>(pairing.button);
        auto* picture = view.Control<QLabel>(pairing.picture);
        if (button != nullptr)
            button->Setup(view.OnBitmap(), view.OffBitmap(), picture);
    }
    for (int id : buttons) {
        if (auto* button = view.Control<QAbstractButton>(id)) {
            QObject::connect(button, &QAbstractButton::clicked, &view, [press, id] { press(id); });
        }
    }
}

}  // namespace orvel
