/*
 * Builds the two dialogs from tables of controls and ties the buttons to CDriverSetup.
 * BuildTemplate creates the widgets and names them "c<id>"; the constructors then look them up by
 * that name to connect them, so the template has to be built first. Install and Uninstall drop the
 * outcome they get and call ShowState, which asks the setup object afresh whether the service is
 * registered. The context menu and F1 both reach the About box through OnSysCommand.
 */
#include "InstallDlg.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include "DriverNames.h"

namespace orvel::setup {
namespace {

// Template 100: the About box, 235 x 55.
constexpr TemplateControl kAboutTemplate[] = {
    {TemplateControl::Icon, -1, "", 11, 12, 20, 20},
    {TemplateControl::Text, -1, "LorvanInstall Version 1.0.1.0", 40, 10, 130, 8},
    {TemplateControl::Text, -1, "Sets up the Orvel port driver. \u00a9 Tamsen Orvel", 40, 24, 175,
     8},
    {TemplateControl::DefaultButton, 1, "OK", 178, 36, 50, 14},
};

// Template 102: the main dialog, 320 x 200; the column of buttons on the right.
constexpr TemplateControl kInstallTemplate[] = {
    {TemplateControl::DefaultButton, 1, "OK", 263, 7, 50, 14},
    {TemplateControl::Button, 2, "Cancel", 263, 24, 50, 14},
    {TemplateControl::Button, 1000, "Install", 263, 48, 50, 14},
    {TemplateControl::Button, 1001, "Uninstall", 263, 65, 50, 14},
    {TemplateControl::Text, 1002, "", 7, 7, 245, 186},
};

constexpr const char* kAboutText = "&About LorvanInstall...";  // string 101

// Three sizes are loaded so that Qt can choose the nearest one for a title bar, a task switcher or
// the About box.
QIcon DialogIcon() {
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QString(":/icons/lorvaninstall-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

void BuildTemplate(QDialog& dialog, int width, int height, const TemplateControl* controls,
                   size_t count) {
    // Dialog units: a quarter of the font's average character width, an eighth of its height.
    const QFontMetrics metrics(dialog.font());
    // The average over the 52 letters, rounded to the nearest pixel by way of half steps: a total
    // of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7.
    const int baseX =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
         1) /
        2;
    const int baseY = metrics.height();
    // Both conversions round to the nearest pixel: with baseX 7, 50 units become (350 + 2) / 4 =
    // 88; with baseY 16, 14 units become (224 + 4) / 8 = 28.
    auto x = [baseX](int units) { return (units * baseX + 2) / 4; };
    auto y = [baseY](int units) { return (units * baseY + 4) / 8; };
    for (size_t i = 0; i < count; ++i) {
        const TemplateControl& control = controls[i];
        QWidget* widget = nullptr;
        switch (control.kind) {
            case TemplateControl::Button:
            case TemplateControl::DefaultButton: {
                auto* button = new QPushButton(QString::fromUtf8(control.text), &dialog);
                button->setDefault(control.kind == TemplateControl::DefaultButton);
                // Qt makes a push button in a dialog auto-default, so without this a focused
                // Install or Uninstall button would answer the Enter key.
                button->setAutoDefault(control.kind == TemplateControl::DefaultButton);
                widget = button;
                break;
            }
            case TemplateControl::Text: {
                auto* label = new QLabel(QString::fromUtf8(control.text), &dialog);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case TemplateControl::Icon: {
                auto* label = new QLabel(&dialog);
                // The picture is the dialog's own window icon, so the caller sets that icon before
                // it builds the template.
                label->setPixmap(dialog.windowIcon().pixmap(x(control.width), y(control.height)));
                widget = label;
                break;
            }
        }
        if (control.id >= 0)
            widget->setObjectName(QString("c%1").arg(control.id));
        widget->setGeometry(x(control.x), y(control.y), x(control.width), y(control.height));
    }
    dialog.setFixedSize(x(width), y(height));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About LorvanInstall");
    setWindowIcon(DialogIcon());
    BuildTemplate(*this, 235, 55, kAboutTemplate, std::size(kAboutTemplate));
    connect(findChild<QPushButton*>("c1"), &QPushButton::clicked, this, &QDialog::accept);
}

CInstallDlg::CInstallDlg(CDriverSetup& setup, QString installFolder, QWidget* parent)
    : QDialog(parent), m_setup(setup), m_installFolder(std::move(installFolder)) {
    setWindowTitle("LorvanInstall");
    setWindowIcon(DialogIcon());
    BuildTemplate(*this, 320, 200, kInstallTemplate, std::size(kInstallTemplate));
    // ShowState writes through this pointer, so it is set before the first call at the end of the
    // constructor.
    m_state = findChild<QLabel*>("c1002");
    connect(findChild<QPushButton*>("c1"), &QPushButton::clicked, this, &QDialog::accept);
    connect(findChild<QPushButton*>("c2"), &QPushButton::clicked, this, &QDialog::reject);
    connect(findChild<QPushButton*>("c1000"), &QPushButton::clicked, this,
            [this] { InstallDriver(m_installFolder.toStdString()); });
    connect(findChild<QPushButton*>("c1001"), &QPushButton::clicked, this,
            [this] { UninstallDriver(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { OnSysCommand(kAboutCommand); });
    // With the focus on OK, a stray Enter or space closes the dialog and does not touch the
    // service.
    findChild<QPushButton*>("c1")->setFocus();
    ShowState();
}

// The outcome is not shown; after a failure the user sees just the registration text, refreshed.
void CInstallDlg::InstallDriver(const std::string& folder) {
    m_setup.InstallDriver(folder);
    ShowState();
}

void CInstallDlg::UninstallDriver() {
    m_setup.UninstallDriver();
    ShowState();
}

void CInstallDlg::OnSysCommand(int id) {
    if (id >= kAboutCommand && id <= kAboutCommand + 15) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CInstallDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* about = menu.addAction(kAboutText);
    about->setData(kAboutCommand);
    // exec returns null when the menu is closed without a choice.
    if (QAction* chosen = menu.exec(event->globalPos()))
        OnSysCommand(chosen->data().toInt());
}

void CInstallDlg::ShowState() {
    // What the buttons act on, and where things stand; the operations themselves say nothing.
    const QString unit = QString::fromStdString(m_setup.UnitPath());
    // The two-argument form of arg fills both places in one pass, so a "%1" inside the folder name
    // is not taken for a placeholder.
    QString text =
        QString("Install registers the Orvel port driver as the service %1 and starts it;\n"
                "Uninstall stops and removes it.\n\n"
                "Install takes lorvand from:\n%2\n\n")
            .arg(kServiceName, m_installFolder);
    text += m_setup.Registered()
                ? QString("The service %1 is registered:\n%2").arg(kServiceName, unit)
                : QString("The service %1 is not registered.").arg(kServiceName);
    m_state->setText(text);
}

}  // namespace orvel::setup
