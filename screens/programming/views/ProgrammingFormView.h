#pragma once
// CProgrammingFormView: a form screen whose logic is a display-free programming screen core.
// The view binds the form's widgets to the core's model: it shows the model (values, texts,
// hidden, enabled, captions, ranges), feeds every user change back to the core, and runs what
// only a window can do (the valet-code prompt, dialogs, another screen).
//
// Form conventions (see the form generator): controls "c<id>"; radio buttons carry radioGroup
// and radioIndex; labels of unnamed rows carry labelFor; a spin is a widget "c<id>" holding the
// buttons "c<id>_up" and "c<id>_down".

#include <QString>
#include <functional>
#include <memory>

#include "OrvelUserView.h"
#include "ProgrammingScreen.h"
#include "UnitLink.h"

class QLabel;
class QWidget;

namespace orvel {

class CProgrammingFormView : public COrvelUserView {
    Q_OBJECT
public:
    // The core is made from the program's state (the control unit's memory object, the link,
    // the application's flags).
    using CoreFactory =
        std::function<std::unique_ptr<CProgrammingScreenCore>(const ProgrammingContext&)>;

    CProgrammingFormView(const ScreenContext& context, int formId, const CoreFactory& makeCore);
    // For tests: the core runs on the given memory object and link.
    CProgrammingFormView(const ScreenContext& context, int formId, const CoreFactory& makeCore,
                         const ProgrammingContext& programming);
    ~CProgrammingFormView() override;

    void OnInitialUpdate() override;
    bool ProgramUnit() override;
    void LoadFromImage() override;

    CProgrammingScreenCore& Core() { return *m_pCore; }
    // Shows the model on the widgets.
    void Refresh();

    // Owner dialogs that another part of the program provides; their buttons stay disabled
    // until one is installed.
    using OwnerDialog = std::function<void(CProgrammingFormView& view)>;
    static void InstallOwnerDialog(ScreenRequest request, OwnerDialog dialog);
    static bool HasOwnerDialog(ScreenRequest request);

protected:
    // What the view does for a request of the core that is not the base's.
    virtual void Handle(ScreenRequest request);
    void Apply(const EventResult& result);
    // The state of the program as the cores see it.
    ProgrammingContext MakeProgrammingContext();

private:
    void Bind();
    void BindRadio(QWidget* button);
    void BindEntry(int id, QWidget* edit);
    void ShowValetCodeFromCore();
    void ExplainSharedBits();
    // The caption of a row: the label whose buddy is the control (the first button of a radio
    // group) or that follows it.
    QLabel* CaptionOf(int valueId) const;
    void SyncValetCodeToCore();
    bool IsControlHidden(int id) const;

    std::unique_ptr<UnitLink> m_pLink;
    std::unique_ptr<CProgrammingScreenCore> m_pCore;
    bool m_bRefreshing = false;
};

}  // namespace orvel
