/*
 * Builds widgets from the .ui files in the program's resources and finds their controls by number.
 * Loading goes through LoadResource, during which QUiLoader calls createWidget, and that consults
 * the table of own classes first. A failed load shows a message and returns null, so callers must
 * test the result. Lookup turns a number into an object name with ControlName, so the .ui files
 * must name their controls that way.
 */
#include "FormLoader.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include "Controls.h"
#include "MessageBox.h"

namespace orvel {
namespace {

// A function-local static is built on first use, so a registration made during static
// initialisation in another source file still finds the table ready.
QHash<QString, FormLoader::WidgetFactory>& CustomFactories() {
    static QHash<QString, FormLoader::WidgetFactory> factories{
        {"CTextLabel", [](QWidget* parent) -> QWidget* { return new CTextLabel(parent); }},
        {"CLampLabel", [](QWidget* parent) -> QWidget* { return new CLampLabel(parent); }},
        {"CTwoStateButton",
         [](QWidget* parent) -> QWidget* { return new CTwoStateButton(parent); }},
    };
    return factories;
}

void Report(const QString& text) {
    Messages().Show(text.toStdString(), MbIcon::Exclamation);
}

}  // namespace

FormLoader::FormLoader(QObject* parent) : QUiLoader(parent) {
    // Forms never pull in designer plugins from the system: only our own classes.
    clearPluginPaths();
}

void FormLoader::RegisterCustomWidget(const QString& className, WidgetFactory factory) {
    CustomFactories().insert(className, std::move(factory));
}

// The factory is not given the name, so it is set here; FindControlWidget could not find the
// control otherwise. A factory must not return null.
QWidget* FormLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    auto it = CustomFactories().constFind(className);
    if (it != CustomFactories().constEnd()) {
        QWidget* widget = (*it)(parent);
        widget->setObjectName(name);
        return widget;
    }
    return QUiLoader::createWidget(className, parent, name);
}

QWidget* FormLoader::LoadResource(const QString& path, QWidget* parent) {
    if (!path.startsWith(":/")) {
        Report(QString("Cannot load form %1: not a resource of the program").arg(path));
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Report(QString("Cannot load form %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    // The widget belongs to the parent passed in, not to this local loader, and stays when the
    // loader is gone.
    FormLoader loader;
    QWidget* widget = loader.load(&file, parent);
    if (widget == nullptr) {
        Report(QString("Cannot load form %1: %2").arg(path, loader.errorString()));
        return nullptr;
    }
    return widget;
}

QWidget* FormLoader::LoadForm(int id, QWidget* parent) {
    return LoadResource(QString(":/forms/%1.ui").arg(id), parent);
}

QWidget* FormLoader::LoadDialog(int id, QWidget* parent) {
    return LoadResource(QString(":/dialogs/%1.ui").arg(id), parent);
}

// A missing bitmap gives a null pixmap without a message here; CTwoStateButton::Show reports it
// when that picture is due.
QPixmap LoadBitmap(int id) {
    return QPixmap(QString(":/bitmaps/%1.png").arg(id));
}

QString ControlName(int id) {
    return QString("c%1").arg(id);
}

QWidget* FindControlWidget(QWidget* root, int id, const char* className) {
    return FindNamedControlWidget(root, ControlName(id), QString::number(id), className);
}

QWidget* FindNamedControlWidget(QWidget* root, const QString& objectName, const QString& shown,
                                const char* className) {
    // A null root, as left by a failed load, is passed over silently, since LoadResource has
    // already reported that.
    if (root == nullptr)
        return nullptr;
    QWidget* widget = root->findChild<QWidget*>(objectName);
    if (widget != nullptr && widget->inherits(className))
        return widget;
    // Kept for the whole run. The key is made of names, not pointers, such as "the form/1817" for
    // a root without a name, so opening the same form again does not repeat the message.
    static QSet<QString> reported;
    const QString form = root->objectName().isEmpty() ? QString("the form") : root->objectName();
    const QString key = form + "/" + shown;
    if (!reported.contains(key)) {
        reported.insert(key);
        if (widget == nullptr) {
            Report(QString("Control %1 is missing from %2").arg(shown, form));
        } else {
            Report(QString("Control %1 of %2 is a %3, not a %4")
                       .arg(shown, form, widget->metaObject()->className(), className));
        }
    }
    return nullptr;
}

}  // namespace orvel
