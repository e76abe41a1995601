#pragma once
// The dialogs of LorvanInstall: the main dialog (template 102) with OK, Cancel, Install and
// Uninstall, and the About box (template 100). Both are laid out in dialog units from tables,
// so they keep their proportions with any font.
//
// The About box is offered where a Qt dialog can offer it: in the dialog's context menu
// (right button, or the menu key) as "&About LorvanInstall...", and on F1.

#include <QDialog>
#include <QString>

#include "DriverSetup.h"

class QLabel;

namespace orvel::setup {

// One control of a dialog template: id, text and rectangle in dialog units.
struct TemplateControl {
    enum Kind { Button, DefaultButton, Text, Icon };
    Kind kind;
    int id;  // -1 for controls the code never names
    const char* text;
    int x, y, width, height;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static constexpr int kTemplateId = 100;
};

class CInstallDlg : public QDialog {
    Q_OBJECT
public:
    // setup outlives the dialog; installFolder is where the Install button takes lorvand from.
    CInstallDlg(CDriverSetup& setup, QString installFolder, QWidget* parent = nullptr);
    static constexpr int kTemplateId = 102;
    static constexpr int kAboutCommand = 16;  // commands 16..31 open the About box

    // The two operations; neither tells the user anything (the system log has the details).
    void InstallDriver(const std::string& folder);
    void UninstallDriver();
    // A command of the dialog's own menu.
    void OnSysCommand(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowState();

    CDriverSetup& m_setup;
    QString m_installFolder;
    QLabel* m_state = nullptr;
};

// Builds a template's controls on a dialog (objectName "c<id>" for those with an id) and gives
// the dialog its fixed size; width, height and the rectangles are in dialog units.
void BuildTemplate(QDialog& dialog, int width, int height, const TemplateControl* controls,
                   size_t count);

}  // namespace orvel::setup
