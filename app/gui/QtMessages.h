#pragma once
// The message-box seam shown with QMessageBox: modal, on top of the active window, with the
// program's name as caption when the caller gives none.

#include "MessageBox.h"

namespace orvel {

class QtMessages final : public MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string& caption, MbButtons buttons,
                  MbIcon icon) override;
};

}  // namespace orvel
