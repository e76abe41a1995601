#pragma once
// Identifiers of the screen classes that depend on the ECU type. The display-free core stores
// these; the program maps each one to the view that implements it.

namespace orvel {

enum class ViewClass {
    None,
    // installer programming
    CInstallerProgView,
    COstraInstallerProgView,
    CPellinInstallerProgView,
    CTesselInstallerProgView,
    // user programming
    CVarroUserProgView,
    COstraUserProgView,
    CBrennetProgView,
    CTesselUserProgView,
    // inputs and outputs
    CInputsView,
    COstraInputsView,
    CTesselInputsView,
    // the single screen of the Kestav systems
    CKestavView,
};

}  // namespace orvel
