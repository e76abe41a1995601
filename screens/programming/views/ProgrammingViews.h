/*
 * Declares a view class for each programming screen, all built on CProgrammingFormView, which does
 * the binding and redrawing. Each class offers the same two ways to construct it: from the
 * program's state, or on a given programming context. Only the Ostra user view adds behaviour, and
 * the Brennet view inherits it.
 */
#pragma once
// The installer and user programming screens of each family of control units, and their
// registration with the program.

#include <memory>

#include "ProgrammingFormView.h"

namespace orvel {

// A declaration is enough for the reference and the unique_ptr below, as long as the destructor is
// defined where the type is complete.
class CStarterSettingsDialog;
class ScreenRegistry;

class CInstallerProgView : public CProgrammingFormView {
public:
    explicit CInstallerProgView(const ScreenContext& context);
    // The context's memory object and link are used, not owned, so they must outlive the view. The
    // same goes for the matching constructors below.
    CInstallerProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

class COstraInstallerProgView : public CProgrammingFormView {
public:
    explicit COstraInstallerProgView(const ScreenContext& context);
    COstraInstallerProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

class CPellinInstallerProgView : public CProgrammingFormView {
public:
    explicit CPellinInstallerProgView(const ScreenContext& context);
    CPellinInstallerProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

class CTesselInstallerProgView : public CProgrammingFormView {
public:
    explicit CTesselInstallerProgView(const ScreenContext& context);
    CTesselInstallerProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

// The Ostra user screen also owns the remote starter settings dialog.
class COstraUserProgView : public CProgrammingFormView {
public:
    explicit COstraUserProgView(const ScreenContext& context);
    COstraUserProgView(const ScreenContext& context, const ProgrammingContext& programming);
    ~COstraUserProgView() override;
    CStarterSettingsDialog& StarterSettingsDialog();

protected:
    // For derived views with another form and core. The core must derive from COstraUserProgCore,
    // because Handle casts to it.
    COstraUserProgView(const ScreenContext& context, int formId, const CoreFactory& makeCore);
    COstraUserProgView(const ScreenContext& context, int formId, const CoreFactory& makeCore,
                       const ProgrammingContext& programming);
    // Deals with the starter settings request itself and passes the others to the base.
    void Handle(ScreenRequest request) override;

private:
    // Empty until StarterSettingsDialog() is first called.
    std::unique_ptr<CStarterSettingsDialog> m_pStarterDialog;
};

// Differs from its base in form and core only; the starter settings request is handled by the
// inherited code.
class CBrennetProgView : public COstraUserProgView {
public:
    explicit CBrennetProgView(const ScreenContext& context);
    CBrennetProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

class CTesselUserProgView : public CProgrammingFormView {
public:
    explicit CTesselUserProgView(const ScreenContext& context);
    CTesselUserProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

class CVarroUserProgView : public CProgrammingFormView {
public:
    explicit CVarroUserProgView(const ScreenContext& context);
    CVarroUserProgView(const ScreenContext& context, const ProgrammingContext& programming);
};

// Registers the eight screens under their screen classes.
void RegisterProgrammingScreens(ScreenRegistry& registry);

}  // namespace orvel
