#pragma once
// CVoxtelView: the voice module screen (form 388). It shows the module's eight memory words,
// lets the user edit the level, the word-1 choice and the internal and external volume,
// programs the module and sends test commands that play its sounds (through the siren) and
// messages. The logic lives in CVoxtelLogic. Nothing on the screen clears m_bSaved, so closing
// never asks to save.

#include <memory>

#include "OrvelUserView.h"
#include "UnitLink.h"
#include "VoiceModule.h"

class QAbstractButton;
class QLabel;
class QListWidget;
class QSlider;

namespace orvel {

class CVoxtelView : public COrvelUserView {
    Q_OBJECT
public:
    static constexpr int kFormId = 388;

    explicit CVoxtelView(const ScreenContext& context);
    // For tests: the screen on a given module memory object and link.
    CVoxtelView(const ScreenContext& context, CBaseEEPROMClass* voice, UnitLink* link);

    void OnInitialUpdate() override;
    bool ProgramUnit() override;
    CVoxtelLogic& Logic() { return *m_pLogic; }

private:
    void Bind();
    void Show();
    void ShowTestGroups();

    std::unique_ptr<UnitLink> m_pOwnLink;
    std::unique_ptr<CVoxtelLogic> m_pLogic;
    QLabel* m_apWords[kVoiceWordCount] = {};
    QLabel* m_pLevel = nullptr;
    QSlider* m_pInternal = nullptr;
    QSlider* m_pExternal = nullptr;
    QSlider* m_pSound = nullptr;
    QListWidget* m_pMessages = nullptr;
    QWidget* m_pMessageCaption = nullptr;
    QWidget* m_pSoundCaption = nullptr;
    QAbstractButton* m_apChoice[CVoxtelLogic::kChoiceButtons] = {};
    QAbstractButton* m_apTest[CVoxtelLogic::kTestButtons] = {};
    bool m_bBound = false;
    bool m_bShowing = false;
};

}  // namespace orvel
